"""Shared by the real readers' tests: the sample export of vcard_tool and
what Pavix's export rules say each card becomes, written out here again."""
import json
import os
import re
import subprocess

FIELDS = ('designation', 'commentaire', 'categorie', 'nom', 'prenom', 'rue', 'ville',
          'tel1', 'tel2', 'tel3', 'tel4', 'mail1', 'mail2')


def export_sample(tool, folder):
    subprocess.run([tool, 'export', folder], check=True)
    return read_expected(folder)


def used(cards):
    return [(n, c) for n, c in cards if any(c.values())]


def formatted_name(card):
    first, last = card['prenom'].strip(' '), card['nom'].strip(' ')
    if first or last:
        return ' '.join(p for p in (first, last) if p)
    return next((card[f].strip(' ') for f in FIELDS if card[f].strip(' ')), '')


def numbers(card):
    return [card[f] for f in ('tel1', 'tel2', 'tel3', 'tel4') if card[f]]


def mails(card):
    return [card[f] for f in ('mail1', 'mail2') if card[f]]


MOBILE = re.compile(r'(?:0|\+33|0033)[67]\d{8}')


def is_mobile(number):
    """A French mobile: 06, 07, +33 6, +33 7, 0033 6, 0033 7 and eight digits."""
    if re.search(r'[^0-9 ./+\-]', number) or '+' in number.strip(' ')[1:]:
        return False
    return MOBILE.fullmatch(re.sub(r'[ ./\-]', '', number)) is not None


def tel_types(card, number):
    """The TYPE values of a number: CELL for a mobile; else VOICE, after HOME
    on a card with a name or WORK on a card with only a designation."""
    if is_mobile(number):
        return ['CELL']
    if card['nom'].strip(' ') or card['prenom'].strip(' '):
        return ['HOME', 'VOICE']
    if card['designation'].strip(' '):
        return ['WORK', 'VOICE']
    return ['VOICE']


TELEPHONE = re.compile(r'\+?[0-9 ./()\-]*')


def csv_field(text):
    """A field as Pavix.csv holds it: after an apostrophe when a spreadsheet
    would take it for a formula (it starts, after any apostrophes, with = + -
    @ tab or CR, and is not a telephone number: a digit, and only digits,
    blanks, . - / ( ) and a leading +)."""
    rest = text.lstrip("'")
    if not rest or rest[0] not in '=+-@\t\r':
        return text
    if TELEPHONE.fullmatch(rest) and re.search('[0-9]', rest):
        return text
    return "'" + text


def fail(problems):
    for p in problems[:30]:
        print(p)
    if problems:
        print(f'{len(problems)} problems')
        raise SystemExit(1)


def spreadsheet_sample(tool, folder):
    """Pavix.csv and Pavix.xlsx of the sample, with the fields spreadsheets
    misread in its first cards; the cards as export_sample gives them."""
    subprocess.run([tool, 'spreadsheet', folder], check=True)
    return read_expected(folder)


def read_expected(folder):
    """The cards of expected.jsonl in folder, as (number, fields) pairs."""
    cards = []
    with open(os.path.join(folder, 'expected.jsonl'), encoding='utf-8') as lines:
        for line in lines:
            number, fields = json.loads(line)
            cards.append((number, dict(zip(FIELDS, fields))))
    return cards


def libreoffice(folder, args):
    """LibreOffice headless, once, with a profile of its own in folder (its
    first start makes it: a few seconds)."""
    profile = 'file://' + os.path.join(folder, 'libreoffice-profile')
    subprocess.run(['soffice', '-env:UserInstallation=' + profile, '--headless', '--norestore'] + args,
                   cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)

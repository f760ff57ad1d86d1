#!/usr/bin/python3
# The cards of the vCard end-to-end test.
#
#   vcard_cards.py make Pavix.dat
#       writes a card file whose cards are (nearly) all full: accents, euro
#       signs and emoji, the characters a vCard escapes, line breaks, control
#       characters and bytes that are not UTF-8 (as a damaged or older file
#       holds), characters cut by a field's room; a few empty cards and a few
#       cards with one field only.
#   vcard_cards.py check Pavix.dat Pavix.vcf
#       reads Pavix.vcf with vobject (Debian's python3-vobject), an
#       independent vCard reader, and finds every field of every card of
#       Pavix.dat there, where an address book shows it; checks the file's
#       form (UTF-8 without a mark, CR LF, lines of 75 bytes at most).
import random
import re
import sys

import vobject

CARD_SIZE = 443
CARD_COUNT = 999
ROOMS = [50, 50, 30, 30, 30, 50, 50, 20, 20, 20, 20, 30, 30]
(DESIGNATION, COMMENT, CATEGORY, SURNAME, FIRST_NAME, STREET, TOWN,
 TEL1, TEL2, TEL3, TEL4, MAIL1, MAIL2) = range(13)

EMPTY_CARDS = {10, 20, 21, 22, 500, 998}
ONE_FIELD = {11: FIRST_NAME, 12: TEL2, 13: DESIGNATION, 14: STREET, 15: MAIL2, 16: COMMENT}
# Card 1's comment is typed through the window by the test.
TYPED = (1, COMMENT)

PIECES = ['Dupont', 'Hélène', 'Œuvre', 'ça', ' ', ' ', 'rue', '12', '€', '😀', '字', ',', ';', '\\',
          ':', '"', '\t']
DAMAGE = [b'\r\n', b'\n', b'\r', b'\x01', b'\x7f', b'\xe9', b'\xff', b'\xc3', b'\xed\xa0\x80']


def field_bytes(draw, room):
    text = b''
    while len(text) < room:
        if draw.randrange(25) == 0:
            text += draw.choice(DAMAGE)
        else:
            text += draw.choice(PIECES).encode()
    # As the window's store does: cut to the room, even inside a character.
    return text[:draw.randrange(1, room + 1) if draw.randrange(4) == 0 else room]


def make(path):
    draw = random.Random(24)
    data = bytearray()
    for n in range(1, CARD_COUNT + 1):
        for f, room in enumerate(ROOMS):
            text = field_bytes(draw, room)
            if n in EMPTY_CARDS or (n in ONE_FIELD and ONE_FIELD[n] != f) or (n, f) == TYPED:
                text = b''
            if n == 14 and f == STREET:
                text = b'   '
            data += bytes([len(text)]) + text + bytes(room - len(text))
    assert len(data) == CARD_SIZE * CARD_COUNT
    with open(path, 'wb') as out:
        out.write(data)


def cards_of(path):
    with open(path, 'rb') as f:
        data = f.read()
    assert len(data) == CARD_SIZE * CARD_COUNT, len(data)
    cards = []
    for n in range(CARD_COUNT):
        at = n * CARD_SIZE
        fields = []
        for room in ROOMS:
            length = data[at]
            fields.append(data[at + 1:at + 1 + length])
            at += 1 + room
        cards.append(fields)
    return cards


def shown(field):
    """What an address book shows of a field: bytes that are not UTF-8 and
    control characters as U+FFFD, every kind of line break as one."""
    text = field.decode('utf-8', 'replace').replace('\r\n', '\n').replace('\r', '\n')
    return ''.join('\ufffd' if (c < ' ' and c not in '\t\n') or c == '\x7f' else c for c in text)


def formatted_name(fields):
    first, last = shown(fields[FIRST_NAME]).strip(' '), shown(fields[SURNAME]).strip(' ')
    if first or last:
        return ' '.join(p for p in (first, last) if p)
    for f in fields:
        if shown(f).strip(' '):
            return shown(f).strip(' ')
    return next(shown(f) for f in fields if f)


def is_mobile(number):
    """A French mobile: 06, 07, +33 6, +33 7, 0033 6, 0033 7 and eight digits,
    blanks, dots, dashes or slashes between them."""
    number = number.strip(' ')
    if re.search(r'[^0-9 ./+\-]', number) or '+' in number[1:]:
        return False
    return re.fullmatch(r'(?:0|\+33|0033)[67]\d{8}', re.sub(r'[ ./\-]', '', number)) is not None


def values(vcard, name):
    return [line.value for line in vcard.contents.get(name, [])]


def check(dat, vcf):
    with open(vcf, 'rb') as f:
        raw = f.read()
    problems = []
    if raw.startswith(b'\xef\xbb\xbf'):
        problems.append('the file starts with a byte-order mark')
    lines = raw.split(b'\r\n')
    if lines[-1] != b'':
        problems.append('the last line has no CR LF')
    for number, line in enumerate(lines[:-1], 1):
        if b'\r' in line or b'\n' in line:
            problems.append(f'line {number}: a CR or LF without the other')
        if len(line) > 75:
            problems.append(f'line {number}: {len(line)} bytes')
        try:
            line.decode('utf-8')
        except UnicodeDecodeError as error:
            problems.append(f'line {number}: not UTF-8 on its own ({error})')

    vcards = list(vobject.readComponents(raw.decode('utf-8')))
    cards = [(n, c) for n, c in enumerate(cards_of(dat), 1) if any(c)]
    if len(vcards) != len(cards):
        problems.append(f'{len(vcards)} vCards for {len(cards)} cards that are not empty')

    found = 0
    uids = []
    for (n, fields), vcard in zip(cards, vcards):
        def expect(what, got, wanted):
            nonlocal found
            if got != wanted:
                problems.append(f'card {n}, {what}: {got!r} instead of {wanted!r}')
            else:
                found += 1

        s = [shown(f) for f in fields]
        expect('version', values(vcard, 'version'), ['3.0'])
        expect('N', [(v.family, v.given) for v in values(vcard, 'n')], [(s[SURNAME], s[FIRST_NAME])])
        expect('FN', values(vcard, 'fn'), [formatted_name(fields)])
        expect('ORG', values(vcard, 'org'), [[s[DESIGNATION]]] if fields[DESIGNATION] else [])
        expect('ADR', [(v.street, v.city) for v in values(vcard, 'adr')],
               [(s[STREET], s[TOWN])] if fields[STREET] or fields[TOWN] else [])
        expect('TEL', values(vcard, 'tel'), [s[f] for f in (TEL1, TEL2, TEL3, TEL4) if fields[f]])
        expect('EMAIL', values(vcard, 'email'), [s[f] for f in (MAIL1, MAIL2) if fields[f]])
        expect('CATEGORIES', values(vcard, 'categories'), [[s[CATEGORY]]] if fields[CATEGORY] else [])
        expect('NOTE', values(vcard, 'note'), [s[COMMENT]] if fields[COMMENT] else [])
        named = shown(fields[SURNAME]).strip(' ') or shown(fields[FIRST_NAME]).strip(' ')
        firm = not named and shown(fields[DESIGNATION]).strip(' ')
        fixed = ['HOME', 'VOICE'] if named else ['WORK', 'VOICE'] if firm else ['VOICE']
        expect('TEL types', [line.params.get('TYPE') for line in vcard.contents.get('tel', [])],
               [['CELL'] if is_mobile(s[f]) else fixed for f in (TEL1, TEL2, TEL3, TEL4) if fields[f]])
        expect('ADR type', [line.params.get('TYPE') for line in vcard.contents.get('adr', [])],
               [['HOME'] if named else ['WORK'] if firm else None] if fields[STREET] or fields[TOWN] else [])
        expect('UID', len(values(vcard, 'uid')), 1)
        uids.extend(values(vcard, 'uid'))
        known = {'version', 'n', 'fn', 'org', 'adr', 'tel', 'email', 'categories', 'note', 'uid'}
        expect('other properties', sorted(set(vcard.contents) - known), [])

    if len(set(uids)) != len(uids):
        problems.append(f'{len(uids) - len(set(uids))} UIDs that another card has too')

    for p in problems[:40]:
        print(p)
    fields_count = sum(1 for _, c in cards for f in c if f)
    print(f'{len(vcards)} vCards read, {fields_count} fields in their cards, {found} checks passed, '
          f'{len(problems)} problems')
    return not problems


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make(sys.argv[2])
    elif sys.argv[1] == 'check':
        sys.exit(0 if check(sys.argv[2], sys.argv[3]) else 1)
    else:
        sys.exit(f'unknown command {sys.argv[1]}')

"""Contacts generated at random (fixed seed, bounded count) with
python3-vobject for vCard 3.0, and written out as telephones write vCard 2.1
(quoted-printable, UTF-8 or ISO-8859-1): Pavix's reader and Evolution's EVCard
must agree on every name, number and mail. Where EVCard alone reads
something else than was written (it keeps a quoted-printable soft line break's
"=" before a ";"), what was written decides, and the count is printed.
usage: vcard_differential.py VCARD_TOOL EVCARD_READ [COUNT]"""
import json
import os
import quopri
import random
import subprocess
import sys
import tempfile

import vobject

from evcard_export import evcard_contacts
from readers import fail

LETTERS = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZéèêëàâçôöùûüÉÈÇŒœß'
SIGNS = [',', ';', ' ', '-', "'", '\\', '😀', '👍🏽', '中', 'ñ']


def word(draw, latin1=False):
    pieces = LETTERS + ''.join(SIGNS)
    text = ''.join(draw.choice(pieces) for _ in range(draw.randint(1, 12)))
    if latin1:
        text = text.encode('latin-1', 'replace').decode('latin-1')
    return text.strip(' ') or 'x'


def number(draw):
    return draw.choice(['06 ', '+33 7 ', '01.', '0033 6', '']) + ''.join(
        draw.choice('0123456789 ') for _ in range(draw.randint(4, 10))).strip()


def contact(draw, latin1):
    return {'nom': word(draw, latin1), 'prenom': word(draw, latin1),
            'tels': [number(draw) for _ in range(draw.randint(0, 4))],
            'mails': [f'{word(draw, True).replace(" ", "")[:6]}{i}@exemple.fr'.replace(';', '').replace(',', '').replace('\\', '')
                      for i in range(draw.randint(0, 2))]}


def vcard30(c):
    card = vobject.vCard()
    card.add('n').value = vobject.vcard.Name(family=c['nom'], given=c['prenom'])
    card.add('fn').value = f"{c['prenom']} {c['nom']}"
    for t in c['tels']:
        tel = card.add('tel')
        tel.value = t
        tel.type_param = 'CELL'
    for m in c['mails']:
        card.add('email').value = m
    return card.serialize()


def qp(text, charset):
    return quopri.encodestring(text.encode(charset), quotetabs=True).decode('ascii').replace('=\n', '=\r\n')


def escape21(text):
    return text.replace('\\', '\\\\').replace(';', '\\;')


def vcard21(c, charset):
    name = f"{escape21(c['nom'])};{escape21(c['prenom'])};;;"
    lines = ['BEGIN:VCARD', 'VERSION:2.1',
             f'N;CHARSET={charset};ENCODING=QUOTED-PRINTABLE:{qp(name, charset)}']
    lines += [f'TEL;CELL:{t}' for t in c['tels']]
    lines += [f'EMAIL;INTERNET:{m}' for m in c['mails']]
    return '\r\n'.join(lines + ['END:VCARD']) + '\r\n'


def main(tool, evcard, count='300'):
    draw = random.Random(3021)
    contacts, text = [], ''
    for i in range(int(count)):
        kind = draw.choice(['3.0', '2.1 UTF-8', '2.1 ISO-8859-1'])
        c = contact(draw, kind.endswith('8859-1'))
        contacts.append((kind, c))
        text += vcard30(c) if kind == '3.0' else vcard21(c, kind[4:])
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, 'contacts.vcf')
        with open(path, 'w', encoding='utf-8', newline='') as f:
            f.write(text)
        out = subprocess.run([tool, 'read', path], check=True, capture_output=True, text=True).stdout
        pavix = [json.loads(line) for line in out.splitlines()]
        theirs = evcard_contacts(evcard, path)
        problems, evcard_wrong = [], 0
        if not len(pavix) == len(theirs) == len(contacts):
            problems.append(f'Pavix reads {len(pavix)}, EVCard {len(theirs)}, of {len(contacts)}')
        for i, ((kind, made), fields, other) in enumerate(zip(contacts, pavix, theirs)):
            mine = {'nom': fields[3], 'prenom': fields[4], 'tels': [t for t in fields[7:11] if t],
                    'mails': [m for m in fields[11:13] if m]}
            other = dict(other, tels=[t for t, _ in other['tels']])
            if mine == other:
                continue
            if mine == made:
                evcard_wrong += 1
                print(f'contact {i} ({kind}): EVCard {other}, written {made}')
            else:
                problems.append(f'contact {i} ({kind}): Pavix {mine}, EVCard {other}, written {made}')
        fail(problems)
        print(f'Pavix and EVCard agree on {len(contacts) - evcard_wrong} of {len(contacts)} contacts; '
              f'on the {evcard_wrong} others Pavix reads what was written')


if __name__ == '__main__':
    main(*sys.argv[1:])

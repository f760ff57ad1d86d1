"""Python's csv module writes random files (fixed seed) in every dialect the
import meets: ";", "," or tab, minimal or full quoting, separators, quotes
and line breaks inside cells, CR LF or LF line ends, Excel's "sep=" line,
UTF-8 with and without a byte-order mark, UTF-16 LE and BE, Windows-1252.
Pavix's reader must find the separator and read every row as Python's csv
reader does, each line break inside a cell made one blank.
usage: csv_differential.py VCARD_TOOL FILES"""
import csv
import io
import json
import os
import random
import re
import subprocess
import sys
import tempfile

from readers import fail

ENCODINGS = ('utf-8', 'utf-8-sig', 'utf-16-le', 'utf-16-be', 'cp1252')
PIECES = ['a', 'Z', ' ', '0', '+33', 'é', 'È', 'ç', 'œ', '€', '«»', '"', '""', ',', ';', '\t',
          '\n', '\r\n', '\r', "'", '=', 'ß']
WIDE = ['😀', 'ā', 'Ω', '中']  # not in Windows-1252


def cell(draw, encoding, terminator):
    pieces = PIECES + (WIDE if encoding != 'cp1252' else [])
    if terminator == '\n':
        # Python's writer quotes only the line end it writes: a lone CR in an
        # unquoted cell of an LF file would end its row for every reader.
        pieces = [p for p in pieces if p != '\r']
    return ''.join(draw.choice(pieces) for _ in range(draw.randrange(0, 8)))


def one_file(draw):
    encoding = draw.choice(ENCODINGS)
    separator = draw.choice(';,\t')
    columns = draw.randrange(2, 8)
    terminator = draw.choice(('\r\n', '\n'))
    rows = [[cell(draw, encoding, terminator) for _ in range(columns)] for _ in range(draw.randrange(3, 25))]
    out = io.StringIO(newline='')
    quoting = draw.choice((csv.QUOTE_MINIMAL, csv.QUOTE_ALL))
    writer = csv.writer(out, delimiter=separator, quoting=quoting, lineterminator=terminator)
    sep_line = draw.random() < 0.15
    text = (f'sep={separator}\r\n' if sep_line else '') + (writer.writerows(rows) or out.getvalue())
    if encoding == 'utf-16-le':
        data = b'\xff\xfe' + text.encode('utf-16-le')
    elif encoding == 'utf-16-be':
        data = b'\xfe\xff' + text.encode('utf-16-be')
    else:
        data = text.encode(encoding)
    return data, encoding, separator, sep_line


def python_rows(data, encoding, separator, sep_line):
    decode = {'utf-16-le': 'utf-16', 'utf-16-be': 'utf-16'}.get(encoding, encoding)
    text = data.decode(decode)
    if sep_line:
        text = text.split('\n', 1)[1]
    rows = csv.reader(io.StringIO(text, newline=''), delimiter=separator)
    return [[re.sub(r'\r\n|\r|\n', ' ', c) for c in row] for row in rows if row]


def main(tool, count):
    draw = random.Random(39)
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, 'file.csv')
        for i in range(count):
            data, encoding, separator, sep_line = one_file(draw)
            with open(path, 'wb') as f:
                f.write(data)
            lines = subprocess.run([tool, 'csvrows', path], check=True, capture_output=True,
                                   text=True, encoding='utf-8').stdout.splitlines()
            found_encoding, found_separator = json.loads(lines[0])
            ours = [json.loads(line) for line in lines[1:]]
            theirs = python_rows(data, encoding, separator, sep_line)
            if found_separator != separator:
                problems.append(f'file {i} ({encoding}): separator {found_separator!r}, '
                                f'written with {separator!r}')
            elif ours != theirs:
                problems.append(f'file {i} ({encoding}, {separator!r}): read {ours}, '
                                f'Python read {theirs}')
    fail(problems)
    print(f'{count} files read as Python reads them')


if __name__ == '__main__':
    main(sys.argv[1], int(sys.argv[2]))

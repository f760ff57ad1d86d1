"""Pavix.xlsx read back by two independent readers, python3-openpyxl and
LibreOffice (headless, the workbook saved as CSV with every text cell
quoted): one row per card that holds something, after the header, each cell
the card's field exactly and a string, never a number, a date or a formula;
the header frozen, the columns as wide as their texts.
usage: xlsx_reads.py VCARD_TOOL
       xlsx_reads.py --made FOLDER   the files vcard_tool spreadsheet wrote
                                     there already (the Windows build's)"""
import os
import sys
import tempfile

import openpyxl

from readers import FIELDS, fail, libreoffice, read_expected, spreadsheet_sample, used

HEADERS = ['Fiche', 'Désignation', 'Commentaire', 'Catégorie', 'Nom', 'Prénom', 'Rue', 'Ville & Pays',
           'Téléphone 1', 'Téléphone 2', 'Téléphone 3', 'Téléphone 4', 'Mail 1', 'Mail 2']


def expected_rows(cards):
    return [[str(n)] + [c[f] for f in FIELDS] for n, c in used(cards)]


def read_with_openpyxl(path, rows, problems):
    book = openpyxl.load_workbook(path)
    if book.sheetnames != ['Fiches']:
        problems.append(f'openpyxl: sheets {book.sheetnames}')
    sheet = book['Fiches']
    if sheet.freeze_panes != 'A2':
        problems.append(f'openpyxl: frozen at {sheet.freeze_panes}, not under the header')
    read = [[cell for cell in row] for row in sheet.iter_rows(min_row=1, max_col=14)]
    if [c.value for c in read[0]] != HEADERS:
        problems.append(f'openpyxl: header {[c.value for c in read[0]]}')
    if len(read) - 1 != len(rows):
        problems.append(f'openpyxl: {len(read) - 1} rows for {len(rows)} cards')
    for cells, row in zip(read[1:], rows):
        values = [c.value if c.value is not None else '' for c in cells]
        if values != row:
            problems.append(f'openpyxl: card {row[0]}: read {values}, card {row}')
        for c in cells:
            if c.value is not None and (c.data_type != 's' or not isinstance(c.value, str)):
                problems.append(f'openpyxl: card {row[0]}, {c.coordinate}: {c.value!r} is {c.data_type}')
            if c.value is not None and c.number_format != '@':
                problems.append(f'openpyxl: card {row[0]}, {c.coordinate}: format {c.number_format}')
    # Each column as wide as its longest text and a margin, within 6 and 60
    # characters.
    for i, letter in enumerate('ABCDEFGHIJKLMN'):
        longest = max(len(r[i]) for r in [HEADERS] + rows)
        width = sheet.column_dimensions[letter].width
        if not (min(max(longest + 2, 6), 60) <= width <= min(max(longest + 2, 6), 60) + 1):
            problems.append(f'openpyxl: column {letter} {width} wide for {longest} characters')


def quoted_fields(text):
    """CSV as LibreOffice writes it: rows of (field, quoted) pairs."""
    rows, row, field, quoted, i = [], [], '', False, 0
    while i < len(text):
        c = text[i]
        if c == '"' and not field and not quoted:
            quoted, j = True, i + 1
            while True:
                k = text.index('"', j)
                field += text[j:k]
                if text[k + 1:k + 2] == '"':
                    field += '"'
                    j = k + 2
                else:
                    i = k + 1
                    break
            continue
        if c in ',\n':
            row.append((field, quoted))
            field, quoted = '', False
            if c == '\n':
                rows.append(row)
                row = []
        else:
            field += c
        i += 1
    if field or row:
        row.append((field, quoted))
        rows.append(row)
    return rows


def read_with_libreoffice(folder, rows, problems):
    out = os.path.join(folder, 'out')
    # Comma, quote, UTF-8, from line 1, every text cell quoted, formulas
    # written as formulas: a number shows unquoted, a formula as "=...".
    libreoffice(folder, ['--convert-to', 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,false,false,true',
                         '--outdir', out, 'Pavix.xlsx'])
    with open(os.path.join(out, 'Pavix.csv'), encoding='utf-8', newline='') as f:
        read = quoted_fields(f.read().replace('\r\n', '\n'))
    if [v for v, _ in read[0]] != HEADERS:
        problems.append(f'LibreOffice: header {read[0]}')
    if len(read) - 1 != len(rows):
        problems.append(f'LibreOffice: {len(read) - 1} rows for {len(rows)} cards')
    for fields, row in zip(read[1:], rows):
        if [v for v, _ in fields] != row:
            problems.append(f'LibreOffice: card {row[0]}: read {fields}, card {row}')
        for v, quoted in fields:
            if v and not quoted:
                problems.append(f'LibreOffice: card {row[0]}: {v!r} is no text cell')


def check(folder, cards):
    rows = expected_rows(cards)
    problems = []
    read_with_openpyxl(os.path.join(folder, 'Pavix.xlsx'), rows, problems)
    read_with_libreoffice(folder, rows, problems)
    fail(problems)
    print(f'{len(rows)} cards read back alike by openpyxl and LibreOffice, every cell text')


def main(args):
    if args[0] == '--made':
        check(args[1], read_expected(args[1]))
        return
    with tempfile.TemporaryDirectory() as folder:
        check(folder, spreadsheet_sample(args[0], folder))


if __name__ == '__main__':
    main(sys.argv[1:])

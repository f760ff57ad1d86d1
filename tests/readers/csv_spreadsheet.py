"""Pavix.csv opened by LibreOffice (headless, ';' and Windows-1252, special
numbers detected and formulas evaluated, as a user opens it): no field is
read as a formula, each one that would be is shown as typed after its
apostrophe, and the telephone numbers, written as Pavix's grouping writes
them, stay as typed. A control file without the apostrophes shows that
LibreOffice does run "=1+1" there.
usage: csv_spreadsheet.py VCARD_TOOL"""
import os
import sys
import tempfile

import openpyxl

from readers import FIELDS, csv_field, fail, libreoffice, spreadsheet_sample

TELS = ('tel1', 'tel2', 'tel3', 'tel4')


def main(tool):
    with tempfile.TemporaryDirectory() as folder:
        cards = spreadsheet_sample(tool, folder)
        with open(os.path.join(folder, 'control.csv'), 'w', encoding='cp1252', newline='') as f:
            f.write('=1+1;+33 6 12 34 56 78\r\n')
        out = os.path.join(folder, 'out')
        # Both files in one start: ';', '"', Windows-1252, from line 1, the
        # columns standard, French, quoted fields not forced to text, special
        # numbers detected, formulas evaluated.
        libreoffice(folder, ['--infilter=Text - txt - csv (StarCalc):59,34,1,1,,1036,false,true,false,false,false,-1,true',
                             '--convert-to', 'xlsx', '--outdir', out, 'Pavix.csv', 'control.csv'])
        problems = []
        control = openpyxl.load_workbook(os.path.join(out, 'control.xlsx')).active
        if control['A1'].data_type != 'f':
            problems.append(f'control: "=1+1" read as {control["A1"].value!r}, not a formula: the test proves nothing')
        sheet = openpyxl.load_workbook(os.path.join(out, 'Pavix.xlsx')).active
        rows = {row[0].row: row for row in sheet.iter_rows(min_row=1, max_row=999, max_col=13)}
        guarded = numbers = 0
        for n, card in cards:
            # LibreOffice takes blanks then a double quote for the start of a
            # quoted field, which Pavix writes unquoted (Python's csv and
            # Excel read it as written): the columns after it shift.
            if any(card[f].lstrip(' ').startswith('"') and not card[f].startswith('"') for f in FIELDS):
                continue
            cells = rows.get(n)
            for i, f in enumerate(FIELDS):
                field = card[f]
                cell = cells[i] if cells else None
                value = cell.value if cell is not None else None
                if cell is not None and cell.data_type == 'f':
                    problems.append(f'card {n} {f}: {field!r} read as the formula {value!r}')
                elif csv_field(field) != field:
                    guarded += 1
                    if value != csv_field(field) or cell.data_type != 's':
                        problems.append(f'card {n} {f}: {field!r} read as {value!r} ({cell.data_type})')
                elif f in TELS and n > 3 and field:
                    # The sample's numbers, grouped as Pavix's "Es" does.
                    numbers += 1
                    if value != field or cell.data_type != 's':
                        problems.append(f'card {n} {f}: number {field!r} read as {value!r}')
        if not guarded or not numbers:
            problems.append(f'{guarded} guarded fields and {numbers} numbers: the sample misses its cases')
        fail(problems)
        print(f'no formula read; {guarded} guarded fields read as typed after their apostrophe, '
              f'{numbers} telephone numbers as typed')


if __name__ == '__main__':
    main(sys.argv[1])

"""Python's csv module, with ';' as separator, reads Pavix.csv as 999 lines
of 13 columns, each field as the card holds it, those with a ';' included,
after an apostrophe where a spreadsheet would see a formula.
usage: csv_reads.py VCARD_TOOL"""
import csv
import os
import sys
import tempfile

from readers import csv_field, export_sample, FIELDS, fail


def main(tool):
    with tempfile.TemporaryDirectory() as folder:
        cards = export_sample(tool, folder)
        with open(os.path.join(folder, 'Pavix.csv'), encoding='cp1252', newline='') as f:
            rows = list(csv.reader(f, delimiter=';'))
        problems = []
        if len(rows) != 999:
            problems.append(f'{len(rows)} lines')
        for (n, card), row in zip(cards, rows):
            if len(row) != 13:
                problems.append(f'card {n}: {len(row)} columns: {row}')
            elif row != [csv_field(card[f]) for f in FIELDS]:
                problems.append(f'card {n}: read {row}, card {[card[f] for f in FIELDS]}')
        fail(problems)
        quoted = sum(1 for _, c in cards for f in FIELDS if ';' in c[f])
        guarded = sum(1 for _, c in cards for f in FIELDS if csv_field(c[f]) != c[f])
        print(f'999 lines of 13 columns; {quoted} fields with ";" read whole, {guarded} guarded')


if __name__ == '__main__':
    main(sys.argv[1])

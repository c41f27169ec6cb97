#!/usr/bin/env python3
"""quelbin-cli and workbooks (.xlsx), through the real binary.

Usage: xlsx_test.py QUELBIN_CLI UTF_KEN_ALL_CSV

In: workbooks written part by part (shared strings with runs and furigana
readings, inline strings, numbers, a dropped zero, empty cells and a row the
sheet lacks, formulas' cached values, _xHHHH_ escapes, TRUE, the first sheet
by the workbook's order) and by openpyxl are read as the spreadsheet shows
them; hostile ones (a huge part, a zip bomb, broken XML, a missing sheet, a
row past the last, no zip at all) stop with one message, status 1, in
bounded memory. Out: --format xlsx writes the cells of the CSV output, every
one as text, which openpyxl reads back.
"""

import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import openpyxl

CLI = ""
LIST = ""

NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"


def write_workbook(path, sheets, shared=None, extra=None, skip=()):
    """A workbook of `sheets` [(name, sheet xml body)], in the workbook's
    order, stored in the archive in the reverse order and under names that
    do not follow it; `shared` the <si> elements of the shared strings."""
    parts = {
        "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?>'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="xml" ContentType="application/xml"/></Types>',
        "_rels/.rels": f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" '
        'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
        'officeDocument" Target="xl/workbook.xml"/></Relationships>',
    }
    entries, rels = [], []
    for i, (name, body) in enumerate(sheets):
        number = len(sheets) - i
        entries.append(f'<sheet name="{name}" sheetId="{i + 1}" r:id="rId{number}"/>')
        rels.append(
            f'<Relationship Id="rId{number}" Type="{REL}/worksheet" '
            f'Target="worksheets/sheet{number}.xml"/>')
        parts[f"xl/worksheets/sheet{number}.xml"] = (
            f'<worksheet xmlns="{NS}" xmlns:r="{REL}"><sheetData>{body}</sheetData></worksheet>')
    if shared is not None:
        rels.append(f'<Relationship Id="rIdS" Type="{REL}/sharedStrings" '
                    'Target="/xl/sharedStrings.xml"/>')
        parts["xl/sharedStrings.xml"] = f'<sst xmlns="{NS}">{"".join(shared)}</sst>'
    parts["xl/workbook.xml"] = (f'<workbook xmlns="{NS}" xmlns:r="{REL}"><sheets>'
                                + "".join(entries) + "</sheets></workbook>")
    parts["xl/_rels/workbook.xml.rels"] = f'<Relationships xmlns="{PKG}">{"".join(rels)}</Relationships>'
    parts.update(extra or {})
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(parts, reverse=True):
            if name not in skip:
                z.writestr(name, parts[name])


def cell(ref, inner, kind=None):
    return f'<c r="{ref}"' + (f' t="{kind}"' if kind else "") + f">{inner}</c>"


# Shared strings: runs joined, the furigana readings left out.
SHARED = [
    "<si><r><t>名</t></r><r><rPr><b/></rPr><t>前</t></r><rPh sb=\"0\" eb=\"2\"><t>ナマエ</t></rPh>"
    "<phoneticPr fontId=\"1\"/></si>",
    "<si><t>山田</t><rPh sb=\"0\" eb=\"2\"><t>ヤマダ</t></rPh></si>",
    "<si><t>a_x0009_b</t></si>",
    "<si><t xml:space=\"preserve\">100-0001</t></si>",
]
READ_SHEET = (
    '<row r="1">' + cell("A1", "<v>0</v>", "s") + cell("B1", "<is><t>郵便番号</t></is>", "inlineStr")
    + "</row>"
    '<row r="2">' + cell("A2", "<v>1</v>", "s") + cell("B2", "<v>1000001</v>") + "</row>"
    '<row r="3">' + cell("A3", "<is><r><t>鈴</t></r><r><t>木</t></r><rPh><t>スズキ</t></rPh></is>",
                         "inlineStr") + cell("B3", "<v>60000</v>", "n") + "</row>"
    '<row r="4">' + cell("A4", "<f>A2&amp;\"様\"</f><v>山田様</v>", "str")
    + cell("B4", "<f>B2</f><v>1000001</v>") + "</row>"
    '<row r="6"><c r="A6" s="1"/>' + cell("B6", "<v>abc</v>", "str") + "</row>"
    '<row r="7">' + cell("A7", "<v>2</v>", "s") + "</row>"
    '<row r="8">' + cell("A8", "<v>1</v>", "b") + cell("B8", "<v>3</v>", "s") + "</row>"
    # Rows of formatting alone after the last row of text are not rows.
    '<row r="9" s="1" customFormat="1"><c r="A9" s="1"/></row><row r="40" s="1"/>'
)
READ_EXPECTED = [
    ["名前", "郵便番号", "郵便番号", ""],
    ["山田", "1000001", "1000001", "100-0001"],
    ["鈴木", "0060000", "0060000", "006-0000"],
    ["山田様", "1000001", "1000001", "100-0001"],
    ["", "", "", ""],
    ["", "abc", "abc", ""],
    ["a\tb", "", "", ""],
    ["TRUE", "100-0001", "100-0001", "100-0001"],
]


def trimmed(rows):
    """Rows without their empty cells at the end, as a sheet holds them."""
    out = []
    for row in rows:
        row = list(row)
        while row and row[-1] == "":
            row.pop()
        out.append(row)
    return out


def fixed(rows):
    """CSV rows as a workbook holds them: bytes that are not UTF-8 as U+FFFD
    (csv.reader read them as surrogates), a control character (CR among them)
    as the escape that holds it in XML, which openpyxl leaves as it is."""
    def fix(value):
        value = value.encode("utf-8", "surrogateescape").decode("utf-8", "replace")
        return value.replace("\x01", "_x0001_").replace("\r", "_x000D_")
    return [[fix(v) for v in row] for row in rows]


class XlsxTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quelbin-xlsx-")
        self.data = os.path.join(self.dir, "data")
        os.mkdir(self.data)
        shutil.copy(LIST, os.path.join(self.data, "utf_ken_all.csv"))

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def run_cli(self, *args):
        """Status, output, error and peak memory (KiB) of one run."""
        proc = subprocess.Popen([CLI, "-q", "-d", self.data, *args], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = proc.stdout.read(), proc.stderr.read()
        proc.stdout.close()
        proc.stderr.close()
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        return (proc.returncode, out.decode("utf-8", "surrogateescape"), err.decode(),
                usage.ru_maxrss)

    def read_csv(self, *args):
        status, out, err, _ = self.run_cli("--format", "csv", *args)
        self.assertEqual(status, 0, err)
        return list(csv.reader(io.StringIO(out, newline="")))

    def test_cells_read_as_the_spreadsheet_shows_them(self):
        # The first sheet is the workbook's first, stored last in the archive.
        write_workbook(self.path("in.xlsx"),
                       [("Orders", READ_SHEET), ("Other", '<row r="1"><c r="A1"><v>1</v></c></row>')],
                       SHARED)
        rows = self.read_csv("--csv-column", "2", "--columns", "input,code", self.path("in.xlsx"))
        self.assertEqual(rows, READ_EXPECTED)

    def test_workbooks_that_openpyxl_makes(self):
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.title = "注文"
        ws.append(["名前", "郵便番号", "メモ"])
        ws.append(["山田", 1000001, "a,b"])
        ws.append(["鈴木", 10000, 1.5])
        ws.append(["佐藤", "〒100-0001", None])
        ws["A6"] = "最後"
        ws["B6"] = 452.0961e4
        wb.create_sheet("二枚目").append(["x", 9999999])
        wb.save(self.path("made.xlsx"))
        rows = self.read_csv("--csv-column", "2", "--header", "--columns", "code,town",
                             self.path("made.xlsx"))
        self.assertEqual(rows, [
            ["名前", "郵便番号", "メモ", "code", "town"],
            ["山田", "1000001", "a,b", "100-0001", "千代田"],
            ["鈴木", "0010000", "1.5", "001-0000", ""],
            ["佐藤", "〒100-0001", "", "100-0001", "千代田"],
            ["", "", "", "", ""],
            ["最後", "4520961", "", "452-0961", ""],
        ])

    def test_the_address_search_reads_a_workbook(self):
        write_workbook(self.path("addr.xlsx"), [(
            "S", '<row r="1">' + cell("A1", "<is><t>東京都千代田区千代田</t></is>", "inlineStr")
            + cell("B1", "<v>1000001</v>") + "</row>")])
        rows = self.read_csv("--address", "--csv-column", "1", "--check-column", "2",
                             "--columns", "input,verdict", self.path("addr.xlsx"))
        self.assertEqual(rows, [["東京都千代田区千代田", "1000001", "東京都千代田区千代田", "agree"]])

    def test_hostile_and_damaged_workbooks_stop_with_one_message(self):
        big = "<si><t>" + "x" * (17 << 20) + "</t></si>"
        cases = [
            ("not a zip", None, "cannot be read as a workbook"),
            ("a part past 16 MiB",
             dict(sheets=[("S", "")], extra={"xl/workbook.xml": "<w>" + " " * (17 << 20) + "</w>"}),
             "xl/workbook.xml is larger than 16 MiB"),
            ("a cell past 16 MiB, as a zip bomb",
             dict(sheets=[("S", '<row r="1">' + cell("A1", "<v>0</v>", "s") + "</row>")],
                  shared=[big]),
             "sheet 'S', cell A1: a cell longer than 16 MiB"),
            ("an inline cell past 16 MiB",
             dict(sheets=[("S", '<row r="1">' + cell("B1", "<v>1000001</v>") + "</row>"
                           '<row r="2">' + cell("A2", "<is><t>" + "y" * (17 << 20) + "</t></is>",
                                                "inlineStr") + "</row>")]),
             "sheet 'S', cell A2: a cell longer than 16 MiB"),
            ("broken XML",
             dict(sheets=[("S", '<row r="1"><c r="A1"><v>1</c></row>')]),
             "is damaged: xl/worksheets/sheet1.xml (sheet 'S'): line 1: mismatched tag"),
            ("a missing sheet", dict(sheets=[("S", "")], skip=("xl/worksheets/sheet1.xml",)),
             "it lacks xl/worksheets/sheet1.xml"),
            ("a row past the last", dict(sheets=[("S", '<row r="1048577"/>')]),
             "sheet 'S', row 1048577: more rows than a sheet holds (1048576)"),
            ("a column past the last", dict(sheets=[("S", '<row r="3"><c r="XFE3"/></row>')]),
             "sheet 'S', cell XFE3: past the last column a sheet holds (XFD)"),
            ("a shared string not held",
             dict(sheets=[("S", '<row r="2">' + cell("C2", "<v>7</v>", "s") + "</row>")],
                  shared=[]),
             "is damaged: sheet 'S', cell C2: a cell out of order, or a shared string"),
            ("a document type declaration",
             dict(sheets=[("S", "")],
                  extra={"xl/workbook.xml": '<!DOCTYPE w [<!ENTITY a "aaaa">]><w/>'}),
             "xl/workbook.xml: a document type declaration"),
        ]
        _, _, _, baseline = self.run_cli("--csv-column", "1", os.devnull + ".xlsx")
        for name, parts, message in cases:
            with self.subTest(name):
                path = self.path("hostile.xlsx")
                if parts is None:
                    with open(path, "w") as f:
                        f.write("name,code\nA,1000001\n")
                else:
                    write_workbook(path, **parts)
                status, out, err, peak = self.run_cli("--csv-column", "2", path)
                self.assertEqual(status, 1, err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertTrue(err.startswith(f"quelbin-cli: '{path}': "), err)
                self.assertIn(message, err)
                # The workbook's bounds keep memory within 64 MB of a run
                # that reads no workbook at all.
                self.assertLess(peak - baseline, 64 << 10, name)

    def test_a_workbook_written_holds_the_cells_of_csv(self):
        with open(self.path("orders.csv"), "wb") as f:
            f.write('名前,郵便番号,メモ\r\n"山田, 太郎",100-0001,"二行の\r\n""備考"""\r\n'
                    "鈴木,4520961,\r\n短い行\r\nx,〒100-0001,a\x01b,extra\r\n".encode()
                    + b"\xff,1000001\r\n")
        runs = [
            ("--csv-column", "2", "--header", "--all", "--columns", "input,code,town"),
            ("--csv-column", "2", "--kana", "--input-encoding", "utf-8"),
            ("--address", "--csv-column", "3", "--header", "--input-encoding", "utf-8"),
        ]
        for args in runs:
            with self.subTest(args):
                expected = self.read_csv(*args, self.path("orders.csv"))
                status, out, err, _ = self.run_cli("--format", "xlsx", "-o", self.path("out.xlsx"),
                                                   *args, self.path("orders.csv"))
                self.assertEqual((status, out), (0, ""), err)
                sheet = openpyxl.load_workbook(self.path("out.xlsx")).active
                got = []
                for row in sheet.iter_rows():
                    self.assertTrue(all(c.value is None or c.data_type == "s" for c in row))
                    got.append(["" if c.value is None else c.value for c in row])
                self.assertEqual(trimmed(got), trimmed(fixed(expected)))

    def test_a_cell_a_workbook_cannot_hold_leaves_no_file(self):
        with open(self.path("long.csv"), "w") as f:
            f.write("1000001,short\n1000001," + "x" * 32768 + "\n")
        status, _, err, _ = self.run_cli("--csv-column", "1", "--format", "xlsx", "-o",
                                         self.path("out.xlsx"), self.path("long.csv"))
        self.assertEqual(status, 1, err)
        self.assertEqual(err, f"quelbin-cli: cannot write to '{self.path('out.xlsx')}': row 2, "
                              "column 2: more characters than a cell holds (32767)\n")
        self.assertEqual([n for n in os.listdir(self.dir) if "out.xlsx" in n], [])

    def test_only_runs_with_workbooks_load_their_libraries(self):
        """The dynamic loader's log (LD_DEBUG=files) of each run."""
        write_workbook(self.path("in.xlsx"), [("S", '<row r="1"><c r="A1"><v>1000001</v></c></row>')])
        with open(self.path("in.csv"), "w") as f:
            f.write("1000001\n")
        cases = [
            (("--csv-column", "1", self.path("in.csv")), ()),
            (("--csv-column", "1", self.path("in.xlsx")), ("libexpat",)),
            (("--csv-column", "1", "--format", "xlsx", "-o", self.path("o.xlsx"),
              self.path("in.csv")), ("libxlsxwriter",)),
        ]
        for args, loaded in cases:
            with self.subTest(args):
                run = subprocess.run([CLI, "-q", "-d", self.data, *args], capture_output=True,
                                     env=dict(os.environ, LD_DEBUG="files"), check=True)
                log = run.stderr.decode()
                self.assertIn("libc.so.6", log)
                for library in ("libexpat", "libxlsxwriter"):
                    self.assertEqual(library in log, library in loaded, library)

    def test_usage_errors(self):
        write_workbook(self.path("in.xlsx"), [("S", "")])
        xlsx = ("--csv-column", "1", "--format", "xlsx")
        for args, message in [
            ((), "is a workbook: read it with --csv-column N"),
            (("--columns", "code"), "--csv-column N says which column holds the codes"),
            (xlsx, "--format xlsx writes a workbook to a file: name it with -o FILE"),
            (xlsx + ("-o", "x.xlsx", "--bom"), "--bom does not combine with --format xlsx"),
            (xlsx + ("-o", "x.xlsx", "--output-encoding", "utf-8"),
             "--output-encoding does not combine with --format xlsx"),
            (xlsx + ("-o", "x.xlsx", "--crlf"), "--crlf does not combine"),
            (xlsx + ("-o", "x.xlsx", "--replace"), "--replace does not combine"),
            (xlsx + ("-o", "x.xlsx", "--line-buffered"), "--line-buffered does not combine"),
        ]:
            status, _, err, _ = self.run_cli(*args, self.path("in.xlsx"))
            self.assertEqual(status, 2, err)
            self.assertIn(message, err)


if __name__ == "__main__":
    CLI, LIST = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])

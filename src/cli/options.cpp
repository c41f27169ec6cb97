// quelbin-cli's options: see options.h.
#include "cli/options.h"

#include <getopt.h>

#include <array>
#include <charconv>

#include "cli/messages.h"
#include "cli/modes.h"

namespace quelbin {
namespace {

// Help sections, in the order they are printed.
constexpr std::string_view kData = "Data";
// UsageText prints a heading each time a row's section differs from the row before it, so the rows
// of one section must stay together in kOptions, in the order these headings should appear; a
// section split in two would print its heading twice.
constexpr std::string_view kLegacy = "Legacy lines";
constexpr std::string_view kRicher = "Richer answers";
constexpr std::string_view kAddressSearch = "Address search";
constexpr std::string_view kInputOutput = "Input and output";
constexpr std::string_view kChangesSection = "Changes between months";
constexpr std::string_view kGeneral = "General";

// UsageText writes this first, then the option sections, then kUsageTail; its closing newline ends
// the last paragraph, and the blank line before the first heading comes from UsageText.
constexpr std::string_view kUsageHead =
    R"(Usage: quelbin-cli [OPTION]... [FILE]...
Convert Japanese postal codes to addresses, one code a line.

Reads the codes from each FILE in turn, or from standard input when no FILE is
given or FILE is '-', and writes one line to standard output for every input
line. Input lines end in LF or CR LF.

By default the lines are the window's: the code as 123-4567, a tab, and the
address (prefecture, city and district, joined), from zip.dat. Hyphens in a
line are ignored. A code that is not in the list gives the formatted code
alone; an empty line gives the line for 0. Input is UTF-8.

Any option of "Richer answers" or "Input and output" answers from the address
book instead (quelbin.sqlite beside the postal service's lists: ken_all.csv or
utf_ken_all.csv, jigyosyo.csv, or their .zip archives; built or rebuilt by
itself when a list changes): every area that a code covers, clean town
names, readings and business codes, as columns. A code may then be typed as
people type it (１００－０００１, 〒100-0001); a line that is not exactly
seven digits gives empty columns. A FILE whose name ends in .xlsx is read as
its first sheet, with --csv-column N as CSV is; --format xlsx -o FILE writes
a workbook.

--changes-since OLD_DIR reads no input: it reports every code that differs
between an earlier month's lists in OLD_DIR and the lists in the data
directory. --since OLD_DIR adds to the richer answers what became of each code
since then, and which codes took over a removed one.
)";

// The leading newline of this raw string puts a blank line between the last option's help and the
// exit statuses.
constexpr std::string_view kUsageTail = R"(
Exit status:
  0  all input converted (warnings about short CSV rows leave it 0)
  1  an input file could not be read (the files before it are converted),
     standard output could not be written (also for --help and --version),
     a character could not be written in code page 932, an input cannot
     be read as CSV (UTF-16, tab-separated, a record past 16 MiB), or a
     workbook cannot be read (damaged, or past its bounds); with -o, FILE
     is then left as it was
  2  a bad option or option value
  3  the data directory is missing or cannot be read, or holds no list that
     is needed: neither zip.dat nor ken_all.csv (legacy lines), no area
     list (richer answers and --address; with --offices, no list at all); the
     same for the folder of --changes-since or --since, which must hold a list
  4  a data file or the address book is damaged or cannot be read or built
  5  out of memory, or a failure the program did not expect (the message
     says which)

Examples:
  # two codes from a pipe, the data in ~/quelbin-data
  printf '100-0001\n5300001\n' | quelbin-cli -d ~/quelbin-data
  # prefecture and city only, the data in the working directory
  quelbin-cli --no-code --fields prefecture,city codes.txt > addresses.txt
  # every area of a shared code, with readings, as JSON Lines
  echo 452-0961 | quelbin-cli -d data --all --kana --format json
  # a spreadsheet's CSV export (code page 932, the code in column 3, a header
  # row) back as CSV with the address columns added, ready for the spreadsheet
  quelbin-cli -d data --csv-column 3 --header --format csv --bom orders.csv > orders-addr.csv
  # a workbook's first sheet back as a workbook, the address columns added
  quelbin-cli -d data --csv-column 3 --header --format xlsx -o out.xlsx orders.xlsx
  # addresses to codes, one a line
  printf '東京都千代田区霞が関1-1-1\n' | quelbin-cli -d data --address
  # a customer file: the address in column 2, the code given in column 3,
  # checked (verdict, suggested) and written back as CSV
  quelbin-cli -d data --address --csv-column 2 --check-column 3 --header \\
    --format csv customers.csv > checked.csv
  # what changed since the lists kept in data-2026-04, and how many of each
  quelbin-cli -d data --changes-since data-2026-04 > changes.tsv
  quelbin-cli -d data --changes-since data-2026-04 --summary
  # a customer file (the code in column 3): which of its codes need a new one
  quelbin-cli -d data --since data-2026-04 --csv-column 3 --format csv customers.csv
)";

// Builds the usage error for a value an option does not accept: badValue("--format", "xml", "tsv,
// csv, json or xlsx") gives invalid value 'xml' for --format (tsv, csv, json or xlsx).
UsageError badValue(std::string_view option, std::string_view value, std::string_view choices) {
  return "invalid value '" + std::string(value) + "' for " + std::string(option) + " (" +
         std::string(choices) + ")";
}

// Splits the list at commas and sets one flag per name; the order of the names and repeats do not
// matter, since only the three flags are kept. For "city,prefecture" the first comma is at 4, so
// "city" is read, then the prefix and its comma are dropped, and "prefecture", with no comma left,
// is the last name. An empty name, as in "city," or "city,,district", is an unknown field.
UsageError parseFields(std::string_view list, AddressChoice& choice) {
  // Every flag is cleared first, so the list replaces the default of all three rather than adding
  // to it, and a later --fields replaces an earlier one.
  choice = AddressChoice{false, false, false};
  // An empty list (--fields '') is valid and chooses no part at all.
  if (list.empty()) return std::nullopt;
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    if (name == "prefecture") {
      choice.prefecture = true;
    } else if (name == "city") {
      choice.city = true;
    } else if (name == "district") {
      choice.district = true;
    } else {
      return "unknown field '" + std::string(name) +
             "' in --fields (choose from prefecture,city,district)";
    }
    // No comma was found, so substr took the rest of the list as the last name.
    if (comma == std::string_view::npos) return std::nullopt;
    list.remove_prefix(comma + 1);
  }
}

// Each option's modes are a bit set: Only gives one mode's bit, | joins them, and ParseArgs keeps
// the intersection of every option's set, so an option of kBook | kChanges leaves each of those
// three modes open.
constexpr CliModes kLines = Only(CliMode::kLegacyLines);
constexpr CliModes kAnswers = Only(CliMode::kBookAnswers);
// --address changes no setting: because it belongs to this set alone, it narrows the run to the
// address search, and that is its whole effect.
constexpr CliModes kAddress = Only(CliMode::kAddress);
constexpr CliModes kChanges = Only(CliMode::kChanges);
// The options of every mode that writes rows of answer columns.
constexpr CliModes kBook = kAnswers | kAddress;

using O = CliOptions&;
using V = std::string_view;

// ParseArgs reads each row's name, short letter (0 for none), whether it takes a value, its modes
// and its apply function; UsageText reads its section and help. A row's index here is its
// getopt_long id less kLongId, and the rows' order is the help's order. Each apply gets the value
// as given (empty for an option without one) and returns a usage error or nothing.
const std::array
    kOptions =
        {
            // Data.
            CliOption{
                "data-dir", 'd', true, kEveryMode, kData,
                "  -d, --data-dir DIR     the directory of the data files (default: the working\n"
                "                         directory)\n",
                [](V v, O o) -> UsageError {
                  // Given twice, the later value replaces the earlier, as for every option here
                  // that stores a value; kEveryMode keeps every mode possible.
                  o.dataDir = std::string(v);
                  return std::nullopt;
                }},
            CliOption{
                "rebuild", 0, false, kEveryMode, kData,
                "      --rebuild          legacy lines: import ken_all.csv and rewrite zip.dat\n"
                "                         even when zip.dat exists; richer answers: rebuild\n"
                "                         quelbin.sqlite from the lists\n",
                [](V, O o) -> UsageError {
                  // Like -d, it belongs to every mode, so it never narrows the choice of mode or
                  // clashes.
                  o.rebuild = true;
                  return std::nullopt;
                }},

            // Legacy lines.
            CliOption{"no-code", 0, false, kLines, kLegacy,
                      "      --no-code          leave out the formatted code and its tab\n",
                      [](V, O o) -> UsageError {
                        // Because it belongs to kLines alone, --no-code picks the legacy lines and
                        // clashes with any option of another mode, such as --kana.
                        o.lines.output.outputzip = false;
                        return std::nullopt;
                      }},
            CliOption{
                "fields", 0, true, kLines, kLegacy,
                "      --fields LIST      the address parts to write: a comma-separated subset\n"
                "                         of prefecture,city,district, always written in that\n"
                "                         order; '' writes none (default: all three)\n",
                [](V v, O o) { return parseFields(v, o.lines.output.choice); }},

            // Richer answers.
            CliOption{
                "columns", 0, true, kBook | kChanges, kRicher,
                "      --columns LIST     the columns to write, in this order, comma-separated\n"
                "                         (default: code,prefecture,city,town):\n"
                "                           code             the code as 123-4567\n"
                "                           prefecture, city, town\n"
                "                                            what all the code's areas share\n"
                "                                            (empty where they differ)\n"
                "                           note             e.g. 次のビルを除く, "
                "以下に掲載がない場合\n"
                "                           prefecture_kana, city_kana, town_kana   readings\n"
                "                           count            how many areas (or offices); 0: none\n"
                "                           candidates       every area's full address, joined by "
                "／\n"
                "                           office, office_kana   every office of a business code\n"
                "                           street           a business code's street address\n"
                "                           jis              the local government code\n"
                "                           input            the line (or the --csv-column\n"
                "                                            field) as given, in UTF-8\n"
                "                           status, successor   with --since (below)\n",
                [](V v, O o) -> UsageError {
                  // The list of the richer answers, or of the report of
                  // changes: the mode chosen reads it as its own.
                  o.columnList = std::string(v);
                  // ParseChangeColumns fills unknownChange, which is not used further: when both
                  // parses fail, the message names the column that is unknown to the answers.
                  std::string unknown, unknownChange;
                  o.columns = ParseColumns(v, unknown);
                  // The reset drops the error of an earlier --columns, so the last list given
                  // decides whether an error is kept.
                  o.columnsError.reset();
                  if (o.columns) return std::nullopt;
                  // The list failed as answer columns. The error is stored in the options, not
                  // returned yet, because the same list may be a valid set of the report of
                  // changes' columns; the mode that runs reads the list as its own.
                  o.columnsError =
                      "unknown column '" + unknown +
                      "' in --columns (choose from code,prefecture,city,town,note,"
                      "prefecture_kana,city_kana,town_kana,count,candidates,office,"
                      "office_kana,street,jis,input,status,successor; with --address also "
                      "candidate_codes,code_count,match,rest,verdict,suggested)";
                  // Returns nothing when the list is valid as change columns: "code,change,detail"
                  // is accepted here although change is not an answer column, and columnsError
                  // stays set. Only a list that neither parse accepts stops the parse at once.
                  if (ParseChangeColumns(v, unknownChange)) return std::nullopt;
                  return o.columnsError;
                }},
            CliOption{"all", 0, false, kAnswers, kRicher,
                      "      --all              add count,candidates\n",
                      [](V, O o) -> UsageError {
                        // --all belongs to the richer answers alone, so with --address it is a
                        // mode clash, while --kana and --offices fit both.
                        o.all = true;
                        return std::nullopt;
                      }},
            CliOption{"kana", 0, false, kBook, kRicher,
                      "      --kana             add prefecture_kana,city_kana,town_kana\n",
                      [](V, O o) -> UsageError {
                        o.kana = true;
                        return std::nullopt;
                      }},
            CliOption{
                "offices", 0, false, kBook, kRicher,
                "      --offices          add office,office_kana,street, and let business codes\n"
                "                         answer (without it, a business code is not found)\n",
                [](V, O o) -> UsageError {
                  o.book.offices = true;
                  return std::nullopt;
                }},
            CliOption{
                "since", 0, true, kAnswers, kRicher,
                "      --since OLD_DIR    add status,successor: what became of each code since\n"
                "                         the lists in OLD_DIR, an earlier month's (any of the\n"
                "                         forms that -d takes): unchanged; renamed (the same\n"
                "                         areas written differently: the code stays right);\n"
                "                         changed; removed; new (added since); unknown (in\n"
                "                         neither month). A removed code's successor: the\n"
                "                         codes now holding its areas, space-separated. Needs\n"
                "                         the lists in the data directory, not only its\n"
                "                         quelbin.sqlite\n",
                [](V v, O o) -> UsageError {
                  // An empty value, as from --since=, is refused here with invalid value '' for
                  // --since (a directory); whether the directory exists is not checked while the
                  // arguments are read.
                  if (v.empty()) return badValue("--since", v, "a directory");
                  o.since = std::string(v);
                  return std::nullopt;
                }},
            CliOption{
                "restore-zero", 0, false, kBook, kRicher,
                "      --restore-zero     read five or six digits as a code with the leading\n"
                "                         zeros that spreadsheets drop (10000 is 001-0000)\n",
                [](V, O o) -> UsageError {
                  o.book.restoreZero = true;
                  return std::nullopt;
                }},

            // Address search.
            CliOption{
                "address", 0, false, kAddress, kAddressSearch,
                "      --address          each line (or the --csv-column field) is an address\n"
                "                         as people write it; answer the code it decides from\n"
                "                         the area and business-code lists (default columns:\n"
                "                         code,match,prefecture,city,town,rest). Columns besides\n"
                "                         those of --columns (not count, candidates):\n"
                "                           code             the code it decides, if one\n"
                "                           candidate_codes  every candidate, space-separated\n"
                "                           code_count       how many candidate codes\n"
                "                           match            unique, range, street, floor,\n"
                "                                            office, catch-all, ambiguous,\n"
                "                                            city or none\n"
                "                           rest             what follows the match, as given\n"
                "                           verdict, suggested   with --check-column\n",
                [](V, O) -> UsageError { return std::nullopt; }},
            CliOption{
                "check-column", 0, true, kAddress, kAddressSearch,
                "      --check-column M   with --csv-column: column M holds the code given with\n"
                "                         the address; add verdict (agree, disagree,\n"
                "                         not-in-list, no-match) and suggested (the address's\n"
                "                         code where the verdict is not agree)\n",
                [](V v, O o) -> UsageError {
                  // from_chars into an unsigned size_t accepts digits only, so it refuses an empty
                  // value, a sign, trailing characters ("3x") and a number too large for size_t
                  // (result_out_of_range); 0 is refused as well. Leading zeros pass, so "03" is
                  // column 3.
                  std::size_t n = 0;
                  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
                  if (ec != std::errc() || end != v.data() + v.size() || n == 0) {
                    return badValue("--check-column", v, "a column number, 1 for the first");
                  }
                  // Kept 1-based, as typed. Nothing here requires --csv-column as well; each
                  // option is applied alone, in the order given.
                  o.stream.checkColumn = n;
                  return std::nullopt;
                }},

            // Input and output.
            CliOption{
                "format", 0, true, kBook | kChanges, kInputOutput,
                "      --format FORMAT    tsv (default), csv (RFC 4180), json (JSON Lines) or\n"
                "                         xlsx (a workbook of one sheet, every cell text: the\n"
                "                         cells of csv; needs -o FILE)\n",
                [](V v, O o) -> UsageError {
                  // xlsx is set from every --format, before the value is checked, so only the last
                  // one counts: --format xlsx --format tsv writes TSV.
                  o.xlsx = v == "xlsx";
                  if (v == "tsv") {
                    o.stream.format = OutputFormat::kTsv;
                  } else if (v == "csv") {
                    o.stream.format = OutputFormat::kCsv;
                  } else if (v == "json") {
                    o.stream.format = OutputFormat::kJson;
                  } else if (v == "xlsx") {
                    // A workbook is written from the same cells as CSV, so the row format is CSV
                    // and o.xlsx alone marks the workbook.
                    o.stream.format = OutputFormat::kCsv;
                  } else {
                    return badValue("--format", v, "tsv, csv, json or xlsx");
                  }
                  return std::nullopt;
                }},
            CliOption{"header", 0, false, kBook | kChanges, kInputOutput,
                      "      --header           write the column names first (tsv, csv)\n",
                      [](V, O o) -> UsageError {
                        o.stream.header = true;
                        return std::nullopt;
                      }},
            CliOption{
                "csv-column", 0, true, kBook, kInputOutput,
                "      --csv-column N     the input is CSV (a record ends at LF, CR LF or a\n"
                "                         lone CR outside quotes); take the code from column N\n"
                "                         (1 is the first); write every row's fields, followed\n"
                "                         by the answer columns. A row shorter than the header\n"
                "                         (without --header, than the first row) gets empty\n"
                "                         fields so that the answers stand under their names;\n"
                "                         a longer one keeps every field. With --header each\n"
                "                         file's first row is its header: the output has one,\n"
                "                         with the column names. A record past 16 MiB stops\n"
                "                         the run. A FILE ending in .xlsx is read as its\n"
                "                         first sheet, a row a record, empty rows and cells\n"
                "                         kept; a number of five or six digits in the\n"
                "                         column of codes is a code whose zeros were dropped\n",
                [](V v, O o) -> UsageError {
                  // Parsed the same way as --check-column: digits only, 1 or more, within size_t.
                  std::size_t n = 0;
                  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
                  if (ec != std::errc() || end != v.data() + v.size() || n == 0) {
                    return badValue("--csv-column", v, "a column number, 1 for the first");
                  }
                  // Stored 1-based; column 1 is the first field of a record.
                  o.stream.csvColumn = n;
                  return std::nullopt;
                }},
            CliOption{
                "input-encoding", 0, true, kBook, kInputOutput,
                "      --input-encoding ENC   auto (default: UTF-8 when the first MiB from the\n"
                "                         first byte of 0x80 or more holds valid multi-byte\n"
                "                         UTF-8 and at most 1 % ill-formed sequences, else code\n"
                "                         page 932; chosen once a file; bytes that do not\n"
                "                         decode are kept as they are when the output's\n"
                "                         encoding is the input's, with a warning), utf-8 or\n"
                "                         cp932\n",
                [](V v, O o) -> UsageError {
                  // The only values are auto, utf-8 (or utf8, which the help does not name) and
                  // cp932; any other value, including an empty one, is a usage error.
                  if (v == "auto") {
                    o.stream.inputEncoding = InputEncoding::kAuto;
                  } else if (v == "utf-8" || v == "utf8") {
                    o.stream.inputEncoding = InputEncoding::kUtf8;
                  } else if (v == "cp932") {
                    o.stream.inputEncoding = InputEncoding::kCp932;
                  } else {
                    return badValue("--input-encoding", v, "auto, utf-8 or cp932");
                  }
                  return std::nullopt;
                }},
            CliOption{"output-encoding", 0, true, kBook | kChanges, kInputOutput,
                      "      --output-encoding ENC  utf-8 (default) or cp932\n",
                      [](V v, O o) -> UsageError {
                        // Set before the value is checked, and for utf-8 as well as cp932, so it
                        // records that the option was given at all, even when it names the
                        // default.
                        o.outputEncodingGiven = true;
                        if (v == "utf-8" || v == "utf8") {
                          o.stream.outputCp932 = false;
                        } else if (v == "cp932") {
                          o.stream.outputCp932 = true;
                        } else {
                          return badValue("--output-encoding", v, "utf-8 or cp932");
                        }
                        return std::nullopt;
                      }},
            CliOption{
                "bom", 0, false, kBook | kChanges, kInputOutput,
                "      --bom              write a UTF-8 byte order mark first, as spreadsheets\n"
                "                         want\n",
                [](V, O o) -> UsageError {
                  // Applied alone, like every option here: whether a byte order mark suits the
                  // output encoding and format is not checked while the arguments are read.
                  o.stream.bom = true;
                  return std::nullopt;
                }},
            CliOption{
                "replace", 0, false, kBook | kChanges, kInputOutput,
                "      --replace          write '?' for a character that code page 932 cannot\n"
                "                         hold, instead of stopping with an error\n",
                [](V, O o) -> UsageError {
                  o.stream.replace = true;
                  return std::nullopt;
                }},

            // Changes between months.
            CliOption{
                "changes-since", 0, true, kChanges, kChangesSection,
                "      --changes-since OLD_DIR\n"
                "                         read no input; write a row for every code that\n"
                "                         differs between the lists in OLD_DIR (an earlier\n"
                "                         month's, in any of the forms that -d takes) and\n"
                "                         those in the data directory, areas and business\n"
                "                         codes both, in code order. --columns picks the\n"
                "                         columns (default: all, in this order):\n"
                "                           code             the code as 123-4567\n"
                "                           change           added, removed or changed\n"
                "                           detail           changed: the first that applies\n"
                "                                            of areas-replaced, areas-added,\n"
                "                                            areas-removed (an area with no\n"
                "                                            counterpart of the same name or\n"
                "                                            reading; by the count of areas),\n"
                "                                            renamed (every area's reading\n"
                "                                            the same), reading-changed,\n"
                "                                            office-changed; removed: moved\n"
                "                                            (another code holds an area of\n"
                "                                            the same prefecture, city and\n"
                "                                            town, or the same office), gone\n"
                "                           old, new         its areas or offices before and\n"
                "                                            after, joined by ／\n"
                "                           successor        a removed code's successors\n"
                "                           prefecture, city   what its areas share\n"
                "                         Names are compared without the differences of form\n"
                "                         between editions and months (～ and 〜, the minus\n"
                "                         signs, full and half width). --format, --header,\n"
                "                         --output-encoding, --bom and --replace as above\n",
                [](V v, O o) -> UsageError {
                  // As with --since, an empty directory name is refused at once.
                  if (v.empty()) return badValue("--changes-since", v, "a directory");
                  o.changesSince = std::string(v);
                  return std::nullopt;
                }},
            CliOption{
                "summary", 0, false, kChanges, kChangesSection,
                "      --summary          with --changes-since, instead of the codes: a row per\n"
                "                         prefecture, change and detail, with the number of\n"
                "                         codes (prefecture,change,detail,count), then "
                "全国,,,\n"
                "                         and the number of all\n",
                [](V, O o) -> UsageError {
                  // It belongs to the report of changes, so --summary alone already narrows the
                  // run to that mode.
                  o.summary = true;
                  return std::nullopt;
                }},

            // General.
            CliOption{
                "output", 'o', true, kEveryMode, kGeneral,
                "  -o, --output FILE      write the output to FILE instead of standard output:\n"
                "                         made whole beside it, then put in its place, so that\n"
                "                         a run that stops leaves FILE as it was\n",
                [](V v, O o) -> UsageError {
                  // An empty file name (-o '' or --output=) is refused.
                  if (v.empty()) return badValue("--output", v, "a file name");
                  o.output = std::string(v);
                  return std::nullopt;
                }},
            CliOption{"crlf", 0, false, kEveryMode, kGeneral,
                      "      --crlf             end output lines with CR LF instead of LF\n",
                      [](V, O o) -> UsageError {
                        // Sets both the legacy lines' setting and the stream's, because the option
                        // belongs to every mode and the mode is chosen only after every option is
                        // read.
                        o.lines.crlf = o.stream.crlf = true;
                        return std::nullopt;
                      }},
            CliOption{"line-buffered", 0, false, kEveryMode, kGeneral,
                      "      --line-buffered    write every output line at once (for interactive "
                      "pipes)\n",
                      [](V, O o) -> UsageError {
                        // Sets both writers' settings, for the same reason as --crlf.
                        o.lines.lineBuffered = o.stream.lineBuffered = true;
                        return std::nullopt;
                      }},
            CliOption{
                "quiet", 'q', false, kEveryMode, kGeneral,
                "  -q, --quiet            show no progress on standard error (progress is shown\n"
                "                         only when standard error is a terminal)\n",
                [](V, O o) -> UsageError {
                  // Only the flag; progress also needs CliRun::errIsTerminal.
                  o.quiet = true;
                  return std::nullopt;
                }},
            CliOption{"help", 'h', false, kEveryMode,
                      kGeneral, "  -h, --help             show this help and exit\n",
                      [](V, O o) -> UsageError {
                        // --help overwrites any action already set, while --version only replaces
                        // kRun, so help wins in either order: --version --help and --help
                        // --version both end with kHelp.
                        o.action = CliAction::kHelp;
                        return std::nullopt;
                      }},
            CliOption{"version", 0, false, kEveryMode,
                      kGeneral, "      --version          show the version and exit\n",
                      [](V, O o) -> UsageError {
                        if (o.action == CliAction::kRun) o.action = CliAction::kVersion;
                        return std::nullopt;
                      }},
            // getopt_long's own: listed, not read.
            CliOption{"", 0, false, kEveryMode, kGeneral,
                      "      --                 end of options: every later argument is a FILE\n",
                      nullptr},
};

// getopt_long returns kLongId + i for the i-th row's long name.
constexpr int kLongId = 256;

// The usage error for an option whose modes share none with those of the
// options before it: the mode of either that comes first in the table of
// modes, then the first of the other side's.
std::string modeClash(CliModes before, CliModes given) {
  // first is the earliest table row whose mode lies on either side, and other is the opposite
  // side's modes; the next row in other gives the second name. After --kana (kAnswers | kAddress),
  // --no-code (kLines) matches the first row, the legacy lines, from given; other is then before,
  // and the richer answers' row completes the message: --no-code and --fields belong to the legacy
  // lines; they do not combine with the richer answers' options.
  const CliModeRow* first = nullptr;
  CliModes other = 0;
  for (const CliModeRow& row : CliModeTable()) {
    const CliModes bit = Only(row.mode);
    if (!first && (before & bit)) {
      first = &row;
      other = given;
    } else if (!first && (given & bit)) {
      first = &row;
      other = before;
    } else if (first && (other & bit)) {
      return std::string(first->options) + " belong to " + std::string(first->name) +
             "; they do not combine with " + std::string(row.options);
    }
  }
  // Reached only when one side holds no mode of the table.
  return "options of different modes do not combine";
}

}  // namespace

// The same rows, in the same order, that ParseArgs and UsageText read.
std::span<const CliOption> CliOptionTable() { return kOptions; }

UsageError ParseArgs(const std::vector<std::string>& args, CliOptions& options) {
  // Each call starts as a plain run; only --help and --version change the action while their rows
  // are applied.
  options.action = CliAction::kRun;
  std::vector<option> longOptions;
  std::string shortOptions = ":";  // a missing value is told apart from an unknown option
  // Builds getopt_long's tables from kOptions. A long option's id is kLongId plus its row's index,
  // so an id leads straight back to its row; 256 lies above every char value, and getopt_long
  // returns a short option as the letter itself. Rows without apply (the -- row) are left out,
  // since getopt_long handles -- on its own.
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    const CliOption& o = kOptions[i];
    if (!o.apply) continue;
    // The names are string literals, so data() ends in a NUL as getopt wants.
    longOptions.push_back(option{o.name.data(), o.takesValue ? required_argument : no_argument,
                                 nullptr, kLongId + static_cast<int>(i)});
    // A colon follows each letter that takes a value, as getopt expects; from this table the
    // string becomes ":d:o:qh".
    if (o.shortName != 0) {
      shortOptions += o.shortName;
      if (o.takesValue) shortOptions += ':';
    }
  }
  // getopt_long needs an all-zero entry to end the long table.
  longOptions.push_back(option{nullptr, 0, nullptr, 0});

  // getopt_long wants a mutable, null-ended argv whose first entry is the program's name. storage
  // owns those strings, and argv's pointers into them are taken only after storage stops growing,
  // so none of them moves.
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.emplace_back(kCliProgram);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  // Starts with every mode and is narrowed by each option's set.
  CliModes modes = kEveryMode;  // those that every option so far belongs to
  UsageError clash;
  optind = 0;  // a fresh scan, also for runCli called more than once
  opterr = 0;  // the messages are ours
  for (;;) {
    const int id =
        ::getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
    if (id == -1) break;
    // The argument just scanned, used only to word the messages below; empty when that slot of
    // argv is null.
    const std::string arg = argv[optind - 1] ? argv[optind - 1] : "";
    // '?' covers three cases, told apart by optopt. A long option without a value that was given
    // one (--quiet=1) sets optopt to its id, so its row names it. An unknown short letter (-x)
    // sets optopt to x. An unknown long option sets optopt to 0, and the argument up to any '=' is
    // named: --colour=red gives unknown option '--colour'.
    if (id == '?') {
      if (optopt >= kLongId) {
        return "option '--" + std::string(kOptions[optopt - kLongId].name) + "' takes no value";
      }
      if (optopt != 0 && optopt != '?')
        return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
      return "unknown option '" + arg.substr(0, arg.find('=')) + "'";
    }
    // With the leading ':' in shortOptions, a value missing at the end of the arguments comes back
    // as ':'; --format as the last argument gives option '--format' needs a value.
    if (id == ':') return "option '" + arg + "' needs a value";

    // A long id indexes kOptions directly; a short letter is looked up among the rows that
    // getopt_long was given.
    const CliOption* found = nullptr;
    if (id >= kLongId) {
      found = &kOptions[static_cast<std::size_t>(id - kLongId)];
    } else {
      for (const CliOption& o : kOptions) {
        if (o.apply && o.shortName == id) found = &o;
      }
    }
    if (!found) return "unknown option";
    // optarg is null for an option without a value, and apply then gets an empty view. An apply
    // error ends the parse at once, even after a clash has been recorded.
    if (UsageError e = found->apply(optarg ? optarg : "", options)) return e;
    // Modes are told apart once every option is read, so that a bad option
    // or value is named first.
    if ((modes & found->modes) != 0) {
      // -d and --crlf leave the set as it is; --kana narrows it to kAnswers | kAddress and a later
      // --all to kAnswers; an --address after that shares nothing and records the clash.
      modes &= found->modes;
    } else if (!clash) {
      // Only the first clash is kept, and modes stays as it was before the clashing option, so
      // later options are still checked against that set.
      clash = modeClash(modes, found->modes);
    }
  }
  // GNU getopt_long moves the operands behind the options as it scans, so every argument from
  // optind on is a FILE, in the order given: those typed between options as well as those after
  // --.
  for (int i = optind; i < argc; ++i) options.files.emplace_back(argv[static_cast<std::size_t>(i)]);
  // A clash is returned only now, after every option and value has been checked.
  if (clash) return clash;

  // The first table row in the set wins. No option at all keeps every mode and runs the legacy
  // lines; --kana alone leaves the richer answers and the address search, and the richer answers
  // come first; --kana --address leaves only the address search. The mode's finish step, when it
  // has one, checks the settings and may still return an error.
  for (const CliModeRow& row : CliModeTable()) {
    if (modes & Only(row.mode)) {
      options.mode = row.mode;
      return row.finish ? row.finish(options) : std::nullopt;
    }
  }
  // Reached only if the set holds no mode of the table; options.mode is then left unchanged.
  return std::nullopt;
}

// section starts empty, so the first row always opens a heading, written as a blank line, the
// section's name and a colon; each row's help text ends in its own newline.
std::string UsageText() {
  std::string text(kUsageHead);
  std::string_view section;
  for (const CliOption& o : kOptions) {
    if (o.section != section) {
      section = o.section;
      text += '\n';
      text += section;
      text += ":\n";
    }
    text += o.help;
  }
  text += kUsageTail;
  return text;
}

}  // namespace quelbin

// A workbook written row by row: see xlsx_writer.h.
#include "platform/xlsx_writer.h"

// The declarations only: the functions are found in the library at run time.
#include <xlsxwriter.h>

#include "platform/shared_library.h"

namespace quelbin {
namespace {

// The build stops here when the header's interface number differs from the one kXlsxWriterLibrary
// names, so the signatures declared by xlsxwriter.h match the functions looked up at run time.
static_assert(std::string_view(LXW_SOVERSION) == "4",
              "kXlsxWriterLibrary names libxlsxwriter.so.4; check it against this libxlsxwriter");

// The library's functions, each typed from its declaration in xlsxwriter.h. An empty problem means
// every pointer was found; otherwise problem says which library failed and why.
struct WriterApi {
  std::string problem;
  decltype(&::workbook_new_opt) newOpt = nullptr;
  decltype(&::workbook_add_worksheet) addWorksheet = nullptr;
  decltype(&::worksheet_write_string) writeString = nullptr;
  decltype(&::workbook_close) close = nullptr;
  decltype(&::lxw_strerror) strerror = nullptr;
  decltype(&::lxw_workbook_free) free = nullptr;
};

// When the library does not open, only problem is set and every pointer stays null. The library is
// kept only when none of the six names is missing; otherwise problem lists what it lacks.
WriterApi openWriterApi() {
  WriterApi api;
  SharedLibrary library(kXlsxWriterLibrary);
  if (!library.opened()) {
    api.problem = std::string(kXlsxWriterLibrary) + ": " + library.why();
    return api;
  }
  library.find(api.newOpt, "workbook_new_opt");
  library.find(api.addWorksheet, "workbook_add_worksheet");
  library.find(api.writeString, "worksheet_write_string");
  library.find(api.close, "workbook_close");
  library.find(api.strerror, "lxw_strerror");
  library.find(api.free, "lxw_workbook_free");
  if (!library.missing().empty()) {
    api.problem = std::string(kXlsxWriterLibrary) + " lacks " + library.missing();
  } else {
    library.keep();
  }
  return api;
}

// The static is set up once, on the first call, and C++ makes that first call thread-safe. A
// failed load is remembered, so every later open() gives the same kLibrary reason without trying
// again.
const WriterApi& writerApi() {
  static const WriterApi api = openWriterApi();
  return api;
}

// The characters of well-formed UTF-8 text.
std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  // Counts every byte that is not a continuation byte (10xxxxxx), that is, code points: "é" (C3
  // A9) counts 1, and "日本" (six bytes) counts 2.
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

XlsxWriter::~XlsxWriter() {
  // A workbook never closed is let go unwritten.
  if (workbook_ != nullptr) writerApi().free(static_cast<lxw_workbook*>(workbook_));
}

bool XlsxWriter::fail(XlsxWriteFault fault, std::string reason) {
  fault_ = fault;
  reason_ = std::move(reason);
  return false;
}

bool XlsxWriter::open(const std::filesystem::path& path) {
  const WriterApi& api = writerApi();
  if (!api.problem.empty()) return fail(XlsxWriteFault::kLibrary, api.problem);
  // The options start zeroed, so every option but constant_memory keeps libxlsxwriter's default.
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  workbook_ = api.newOpt(path.c_str(), &options);
  if (workbook_ == nullptr) return fail(XlsxWriteFault::kFailed, "the workbook cannot be made");
  // A null name gives the sheet libxlsxwriter's default name.
  sheet_ = api.addWorksheet(static_cast<lxw_workbook*>(workbook_), nullptr);
  if (sheet_ == nullptr) return fail(XlsxWriteFault::kFailed, "the sheet cannot be made");
  return true;
}

bool XlsxWriter::addRow(const std::vector<std::string_view>& cells) {
  // A writer never opened, or one that has already failed, writes nothing more and keeps its first
  // fault.
  if (sheet_ == nullptr || fault_ != XlsxWriteFault::kNone) return false;
  if (rows_ >= LXW_ROW_MAX) return fail(XlsxWriteFault::kTooManyRows);
  std::string text;
  // The first pass checks every cell before any is written, so a refused row leaves the sheet as
  // it was. column_ is set before each check so that it names the refused cell: i = 16384 is
  // column 16385, past LXW_COL_MAX.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].empty()) continue;
    column_ = i + 1;
    if (i >= LXW_COL_MAX) return fail(XlsxWriteFault::kTooManyColumns);
    if (characters(cells[i]) > kXlsxMostCellCharacters) return fail(XlsxWriteFault::kCellTooLong);
  }
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].empty()) continue;
    // The view need not end in a NUL, and the library takes a C string, so each text is copied
    // first.
    text.assign(cells[i]);
    const lxw_error error =
        writerApi().writeString(static_cast<lxw_worksheet*>(sheet_), rows_,
                                static_cast<lxw_col_t>(i), text.c_str(), nullptr);
    if (error != LXW_NO_ERROR) {
      column_ = i + 1;
      return fail(XlsxWriteFault::kFailed, writerApi().strerror(error));
    }
  }
  // rows_ counts only rows that were written whole, and it is also the zero-based index of the
  // next row.
  ++rows_;
  return true;
}

bool XlsxWriter::close() {
  if (workbook_ == nullptr) return false;
  const lxw_error error = writerApi().close(static_cast<lxw_workbook*>(workbook_));
  // Both pointers are cleared whatever close returned, so the destructor does not free a workbook
  // already handed to workbook_close, and a second close() returns false.
  workbook_ = nullptr;
  sheet_ = nullptr;
  if (error != LXW_NO_ERROR) return fail(XlsxWriteFault::kFailed, writerApi().strerror(error));
  // A fault left by addRow makes close() false even when the file itself was written.
  return fault_ == XlsxWriteFault::kNone;
}

}  // namespace quelbin

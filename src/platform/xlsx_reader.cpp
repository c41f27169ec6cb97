// A workbook's first sheet: see xlsx_reader.h.
//
// Three passes over the archive, each a new reading of it: the workbook and
// its relationships (small, read whole), the shared strings (streamed into a
// table), and the sheet, streamed a row at a time: expat is stopped at each
// row's end and resumed for the next, so that no more than a row waits.
#include "platform/xlsx_reader.h"

// The declarations only: the functions are found in the library at run time.
#include <expat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <new>
#include <utility>

#include "platform/archive_file.h"
#include "platform/shared_library.h"
#include "platform/utf8.h"

#if XML_MAJOR_VERSION != 2
#error "kExpatLibrary names expat 2's library; check it against this expat"
#endif

namespace quelbin {
namespace {

// Each read from the archive, for the streamed shared strings and for the sheet, asks for 256 KiB.
constexpr std::size_t kChunk = std::size_t{256} << 10;
// Elements nested deeper than this fail the part as bad XML, which bounds the stack of open tags.
constexpr std::size_t kDeepest = 64;
// Text is kept in blocks of this size (a longer text in one of its own), so
// that the table of shared strings never moves.
constexpr std::size_t kBlock = std::size_t{1} << 20;

constexpr std::string_view kWorkbookPart = "xl/workbook.xml";
constexpr std::string_view kRelationsPart = "xl/_rels/workbook.xml.rels";
// Used for the shared strings when no relationship of the workbook names them.
constexpr std::string_view kSharedStringsPart = "xl/sharedStrings.xml";

// ---- expat, opened on first use ----

struct ExpatApi {
  // Empty when every function was found; otherwise the reason, which start reports as kLibrary
  // before opening the archive.
  std::string problem;
  decltype(&::XML_ParserCreateNS) parserCreateNS = nullptr;
  decltype(&::XML_ParserFree) parserFree = nullptr;
  decltype(&::XML_SetUserData) setUserData = nullptr;
  decltype(&::XML_SetElementHandler) setElementHandler = nullptr;
  decltype(&::XML_SetCharacterDataHandler) setCharacterDataHandler = nullptr;
  decltype(&::XML_SetStartDoctypeDeclHandler) setStartDoctypeDeclHandler = nullptr;
  decltype(&::XML_Parse) parse = nullptr;
  decltype(&::XML_StopParser) stopParser = nullptr;
  decltype(&::XML_ResumeParser) resumeParser = nullptr;
  decltype(&::XML_GetErrorCode) getErrorCode = nullptr;
  decltype(&::XML_ErrorString) errorString = nullptr;
  decltype(&::XML_GetCurrentLineNumber) currentLineNumber = nullptr;
};

// Every function is looked up by name; a missing one is recorded in problem, and keep() is called
// on the library only when the set is complete.
ExpatApi openExpatApi() {
  ExpatApi api;
  SharedLibrary library(kExpatLibrary);
  if (!library.opened()) {
    api.problem = std::string(kExpatLibrary) + ": " + library.why();
    return api;
  }
  library.find(api.parserCreateNS, "XML_ParserCreateNS");
  library.find(api.parserFree, "XML_ParserFree");
  library.find(api.setUserData, "XML_SetUserData");
  library.find(api.setElementHandler, "XML_SetElementHandler");
  library.find(api.setCharacterDataHandler, "XML_SetCharacterDataHandler");
  library.find(api.setStartDoctypeDeclHandler, "XML_SetStartDoctypeDeclHandler");
  library.find(api.parse, "XML_Parse");
  library.find(api.stopParser, "XML_StopParser");
  library.find(api.resumeParser, "XML_ResumeParser");
  library.find(api.getErrorCode, "XML_GetErrorCode");
  library.find(api.errorString, "XML_ErrorString");
  library.find(api.currentLineNumber, "XML_GetCurrentLineNumber");
  if (!library.missing().empty()) {
    api.problem = std::string(kExpatLibrary) + " lacks " + library.missing();
  } else {
    library.keep();
  }
  return api;
}

const ExpatApi& expatApi() {
  // The function-local static runs openExpatApi once, on first use, with the initialisation made
  // thread-safe by the language; a failed opening is remembered and never retried.
  static const ExpatApi api = openExpatApi();
  return api;
}

// ---- names ----

// The local part of a name as expat gives it with namespaces ("uri|row").
std::string_view localName(const XML_Char* name) {
  // The parser is created with '|' as its namespace separator, so a qualified name comes as
  // "uri|local"; a name without a namespace comes whole.
  const std::string_view whole(name);
  const std::size_t bar = whole.rfind('|');
  return bar == std::string_view::npos ? whole : whole.substr(bar + 1);
}

// The value of the attribute whose local name is `local`, or null.
const XML_Char* attribute(const XML_Char** atts, std::string_view local) {
  // atts holds name and value pairs ended by a null name, so the walk steps by two and returns the
  // value beside the matching name.
  for (const XML_Char** a = atts; a[0] != nullptr; a += 2) {
    if (localName(a[0]) == local) return a[1];
  }
  return nullptr;
}

bool startsWith(std::string_view text, char c) { return !text.empty() && text.front() == c; }

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Part names are compared as the package's rules have them: without regard
// to ASCII case, a leading slash aside.
bool samePart(std::string_view a, std::string_view b) {
  // With the slash dropped and case ignored, "/xl/workbook.xml" and "XL/Workbook.xml" are the same
  // part.
  if (startsWith(a, '/')) a.remove_prefix(1);
  if (startsWith(b, '/')) b.remove_prefix(1);
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

// A relationship's target, relative to the workbook's folder (xl/) unless
// it starts with a slash, as a part name with "." and ".." resolved.
std::string resolvePart(std::string_view target) {
  // Example: "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml"; "../media/a.png" becomes
  // "xl/../media/a.png", where ".." pops "xl" and leaves "media/a.png".
  std::string whole =
      startsWith(target, '/') ? std::string(target.substr(1)) : "xl/" + std::string(target);
  std::vector<std::string> segments;
  std::size_t start = 0;
  // The loop runs until start passes the end, so the segment after the last slash is taken; empty
  // segments from doubled or trailing slashes are dropped.
  while (start <= whole.size()) {
    const std::size_t slash = std::min(whole.find('/', start), whole.size());
    const std::string segment = whole.substr(start, slash - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = slash + 1;
  }
  std::string part;
  for (const std::string& s : segments) part += (part.empty() ? "" : "/") + s;
  return part;
}

// The column of a cell reference ("B7" is 2); 0 when it is not one.
std::uint32_t referenceColumn(std::string_view ref) {
  std::uint32_t column = 0;
  std::size_t i = 0;
  // At most four capital letters are read, so column cannot overflow: "AB12" gives A as 1, then 1
  // * 26 + 2 = 28. Every character after the letters must be a digit, else 0.
  for (; i < ref.size() && i < 4 && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
    column = column * 26 + static_cast<std::uint32_t>(ref[i] - 'A' + 1);
  }
  if (i == 0) return 0;
  for (std::size_t k = i; k < ref.size(); ++k) {
    if (ref[k] < '0' || ref[k] > '9') return 0;
  }
  return column;
}

bool parseNumber(std::string_view text, std::uint64_t& value) {
  // The whole text must be consumed: "", "12a" and a value too large for 64 bits all fail.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes the _xHHHH_ escapes with which workbooks write characters that
// XML cannot hold (a control character, or an underscore before "x"),
// where `text` holds one.
void decodeEscapes(std::string& text, std::size_t from) {
  // Example: "a_x000D_b" gives "a", then "_x000D_" as code point 13, then "b". Bytes before `from`
  // are left alone, and text without "_x" is returned untouched without a copy.
  if (text.find("_x", from) == std::string::npos) return;
  std::string decoded;
  std::size_t i = from;
  while (i < text.size()) {
    const std::size_t at = text.find("_x", i);
    // An "_x" too near the end to hold the seven bytes of an escape ends the scan; the rest is
    // copied as it stands below.
    if (at == std::string::npos || at + 7 > text.size()) break;
    decoded.append(text, i, at - i);
    char32_t cp = 0;
    bool hex = text[at + 6] == '_';
    for (std::size_t k = 0; k < 4 && hex; ++k) {
      const int d = hexDigit(text[at + 2 + k]);
      hex = d >= 0;
      cp = cp * 16 + static_cast<char32_t>(std::max(d, 0));
    }
    // A bad hex digit, a missing closing underscore or a surrogate value keeps the underscore as
    // text and resumes one byte later, so "_x" there is scanned again as plain text.
    if (hex && (cp < 0xD800 || cp > 0xDFFF)) {
      AppendUtf8(decoded, cp);
      i = at + 7;
    } else {
      decoded += '_';
      i = at + 1;
    }
  }
  decoded.append(text, i, std::string::npos);
  text.resize(from);
  text += decoded;
}

// What a part's elements are to the reader; every other is kOther.
enum class Tag : std::uint8_t { kOther, kSi, kIs, kR, kT, kV, kC, kRow, kSheet, kRelationship };

// Local names are matched exactly, with case, against nine names; any other element, "rPh" among
// them, is kOther.
Tag tagOf(std::string_view local) {
  static constexpr std::array<std::pair<std::string_view, Tag>, 9> kTags = {{
      {"si", Tag::kSi},
      {"is", Tag::kIs},
      {"r", Tag::kR},
      {"t", Tag::kT},
      {"v", Tag::kV},
      {"c", Tag::kC},
      {"row", Tag::kRow},
      {"sheet", Tag::kSheet},
      {"Relationship", Tag::kRelationship},
  }};
  for (const auto& [name, tag] : kTags) {
    if (name == local) return tag;
  }
  return Tag::kOther;
}

// The part being parsed; each handler branches on it, and partName turns it into the part named in
// a fault.
enum class Pass { kWorkbook, kRelations, kSharedStrings, kSheet };

// A cell of the row being read: its text in the row's text, or a shared
// string.
struct PendingCell {
  std::uint32_t column = 0;
  std::size_t start = 0, size = 0;
  std::uint32_t shared = UINT32_MAX;  // the shared string, or UINT32_MAX
  bool number = false;
};

}  // namespace

// Columns count from 1 with no zero digit: 28 gives (27 % 26) = 1, "B", then (27 / 26) = 1 gives
// "A", so "AB"; 0 gives "".
std::string XlsxColumnName(std::uint32_t column) {
  std::string name;
  for (; column > 0; column = (column - 1) / 26) {
    name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
  }
  return name;
}

// The whole reader's state, shared with expat through the user-data pointer: start parses the
// workbook, its relationships and the shared strings, then leaves a sheet parser ready, and next
// feeds that parser until onEnd stops it after a row, when takeRow hands the row out.
struct XlsxSheetReader::State {
  // Where the workbook is.
  std::filesystem::path path;
  // From openBytes; the view is not a copy, so the caller's bytes must outlive every later pass.
  std::string_view bytes;
  bool inMemory = false;

  std::string sheetName;
  std::string sheetPart;
  std::string sharedPart;
  std::optional<XlsxError> error;

  // The parse in progress.
  Pass pass = Pass::kWorkbook;
  XML_Parser parser = nullptr;
  std::vector<Tag> tags;  // the open elements
  // Bytes fed since a handler last ran; every handler resets it, so a large count after a feed
  // means one tag or text run still pending in the parser.
  std::size_t sinceCallback = 0;
  std::string text;   // the text being gathered (a shared string, a cell)
  // Set only while reading the shared strings, when a string passes the cell limit; keepShared
  // then records it in tooLong.
  bool full = false;  // the text passed the longest a cell may be

  // The workbook's sheets, in order, and its relationships.
  std::vector<std::pair<std::string, std::string>> sheets;               // name, relationship id
  std::map<std::string, std::pair<std::string, std::string>> relations;  // id: type, target

  // The shared strings, in blocks that never move.
  std::vector<std::unique_ptr<char[]>> blocks;
  char* smallBlock = nullptr;  // the block that short strings go on filling
  // Starting full makes the first short string allocate a block.
  std::size_t blockUsed = kBlock;
  std::vector<std::string_view> shared;
  // Indices are appended in the order the strings are kept, which keeps the list ascending for
  // endCell's binary search.
  std::vector<std::uint32_t> tooLong;  // shared strings past a cell's length, ascending
  // Decoded text plus one view per string, checked against kXlsxMostSharedText.
  std::size_t sharedBytes = 0;

  // The sheet.
  ArchiveReader sheetArchive;
  std::unique_ptr<char[]> chunk;
  // True when the parser was stopped after a row in the middle of a chunk; the rest of that chunk
  // is parsed by resuming before any further read.
  bool suspended = false;
  // Whether the chunk just fed was the empty last one; finished follows from it once the parse is
  // no longer suspended.
  bool lastFed = false;
  bool finished = false;
  bool inRow = false;
  bool rowReady = false;
  std::uint32_t rowNumber = 0;
  std::uint32_t column = 0;  // the last cell's
  std::string cellType;
  std::vector<PendingCell> cells;
  std::string rowText;
  // The row's text bytes, shared strings included, checked against kXlsxLongestRow.
  std::size_t rowBytes = 0;

  ~State() {
    if (parser != nullptr) expatApi().parserFree(parser);
  }

  void fail(XlsxFault fault, std::string part, std::string cell = {}, std::string reason = {}) {
    // Only the first fault is kept, so its cause is the one reported; stopping with XML_FALSE
    // makes the stop final rather than resumable.
    if (error) return;
    const bool inSheet = pass == Pass::kSheet;
    error = XlsxError{fault, std::move(part), inSheet ? sheetName : std::string(), std::move(cell),
                      std::move(reason)};
    if (parser != nullptr) expatApi().stopParser(parser, XML_FALSE);
  }
  const std::string& partName() const {
    static const std::string kWorkbook(kWorkbookPart), kRelations(kRelationsPart);
    switch (pass) {
      case Pass::kWorkbook:
        return kWorkbook;
      case Pass::kRelations:
        return kRelations;
      case Pass::kSharedStrings:
        return sharedPart;
      case Pass::kSheet:
        return sheetPart;
    }
    return sheetPart;
  }
  std::string cellName() const { return XlsxColumnName(column) + std::to_string(rowNumber); }

  bool openArchive(ArchiveReader& archive) {
    // Every pass opens its own reader, on the file or on the caller's bytes; a missing archive
    // library is kLibrary, any other failure kUnreadable.
    if (inMemory ? archive.openBytes(bytes) : archive.open(path)) return true;
    fail(archive.noLibrary() ? XlsxFault::kLibrary : XlsxFault::kUnreadable, {}, {},
         archive.reason());
    return false;
  }

  // Moves `archive` to the part named `part`; false, the fault said, when
  // it is not there.
  bool findPart(ArchiveReader& archive, std::string_view part) {
    std::string name;
    // The search goes on from the reader's current entry to the end of the archive.
    while (archive.next(name)) {
      if (samePart(name, part)) return true;
    }
    if (archive.failed()) {
      fail(XlsxFault::kUnreadable, std::string(part), {}, archive.reason());
    } else {
      fail(XlsxFault::kMissingPart, std::string(part));
    }
    return false;
  }

  bool newParser(Pass p) {
    // A new pass frees the previous parser and clears the per-pass state, so text or open tags
    // never carry over from one part to the next.
    if (parser != nullptr) expatApi().parserFree(parser);
    pass = p;
    tags.clear();
    text.clear();
    full = false;
    sinceCallback = 0;
    const ExpatApi& api = expatApi();
    parser = api.parserCreateNS(nullptr, '|');
    // A null parser is treated as out of memory.
    if (parser == nullptr) throw std::bad_alloc();
    api.setUserData(parser, this);
    api.setElementHandler(parser, onStart, onEnd);
    api.setCharacterDataHandler(parser, onText);
    api.setStartDoctypeDeclHandler(parser, onDoctype);
    return true;
  }

  // Feeds `n` bytes (the last when `last`); false once the parse failed.
  XML_Status feed(const char* data, std::size_t n, bool last) {
    sinceCallback += n;
    const XML_Status status = expatApi().parse(parser, data, static_cast<int>(n), last);
    if (status == XML_STATUS_ERROR) {
      xmlFailure();
      return status;
    }
    // Even a successful parse fails here when the bytes since the last handler call pass the cell
    // limit, which bounds what expat holds for one tag.
    if (sinceCallback > kXlsxLongestCell) {
      fail(XlsxFault::kBadXml, partName(), {}, "a tag longer than 16 MiB");
      return XML_STATUS_ERROR;
    }
    return status;
  }
  void xmlFailure() {
    // A handler's fail stops the parser, which then reports an error of its own; this return keeps
    // the handler's fault in its place.
    if (error) return;
    const ExpatApi& api = expatApi();
    const XML_Error code = api.getErrorCode(parser);
    const XML_LChar* words = api.errorString(code);
    fail(XlsxFault::kBadXml, partName(), {},
         "line " + std::to_string(api.currentLineNumber(parser)) + ": " +
             (words ? words : "not well-formed"));
  }

  // A whole part, read at once (at most kXlsxLongestPart), parsed.
  bool parseWhole(ArchiveReader& archive, Pass p) {
    newParser(p);
    std::string bytesRead;
    char buffer[1 << 16];
    for (;;) {
      const long n = archive.read(buffer, sizeof buffer);
      if (n < 0) {
        fail(XlsxFault::kUnreadable, partName(), {}, archive.reason());
        return false;
      }
      if (n == 0) break;
      // The size is checked before appending, so the buffer never grows past kXlsxLongestPart.
      if (bytesRead.size() + static_cast<std::size_t>(n) > kXlsxLongestPart) {
        fail(XlsxFault::kPartTooLarge, partName());
        return false;
      }
      bytesRead.append(buffer, static_cast<std::size_t>(n));
    }
    // The part is fed in one call marked last; error is tested too because a handler can have
    // failed even when the parse itself did not report an error.
    return feed(bytesRead.data(), bytesRead.size(), true) != XML_STATUS_ERROR && !error;
  }

  // A part streamed through the parser to its end.
  bool parseStreamed(ArchiveReader& archive, Pass p) {
    newParser(p);
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (;;) {
      const long n = archive.read(buffer.get(), kChunk);
      if (n < 0) {
        fail(XlsxFault::kUnreadable, partName(), {}, archive.reason());
        return false;
      }
      // The final call feeds zero bytes with last set, which tells expat the document has ended.
      if (feed(buffer.get(), static_cast<std::size_t>(n), n == 0) == XML_STATUS_ERROR || error) {
        return false;
      }
      if (n == 0) return true;
    }
  }

  bool start() {
    if (const std::string& problem = expatApi().problem; !problem.empty()) {
      fail(XlsxFault::kLibrary, {}, {}, problem);
      return false;
    }
    {
      ArchiveReader archive;
      if (!openArchive(archive)) return false;
      bool workbook = false, rels = false;
      std::string name;
      // The workbook and its relationships are parsed in whichever order the archive holds them;
      // the walk stops once both are read, and other entries are skipped.
      while (!(workbook && rels) && archive.next(name)) {
        if (!workbook && samePart(name, kWorkbookPart)) {
          if (!parseWhole(archive, Pass::kWorkbook)) return false;
          workbook = true;
        } else if (!rels && samePart(name, kRelationsPart)) {
          if (!parseWhole(archive, Pass::kRelations)) return false;
          rels = true;
        }
      }
      if (archive.failed()) {
        fail(XlsxFault::kUnreadable, {}, {}, archive.reason());
        return false;
      }
      if (!workbook || !rels) {
        // When both parts are missing, the workbook is the one named.
        fail(XlsxFault::kMissingPart, std::string(workbook ? kRelationsPart : kWorkbookPart));
        return false;
      }
    }
    // The first sheet in workbook order whose relationship exists and has a type ending in
    // "/worksheet" is read; the others are skipped.
    for (const auto& [name, id] : sheets) {
      const auto found = relations.find(id);
      if (found == relations.end() || !endsWith(found->second.first, "/worksheet")) continue;
      sheetName = name;
      sheetPart = resolvePart(found->second.second);
      break;
    }
    if (sheetPart.empty()) {
      fail(XlsxFault::kNoSheet, std::string(kWorkbookPart));
      return false;
    }
    // relations is ordered by id, so when several relationships name shared strings, the one with
    // the greatest id is kept.
    for (const auto& [id, relation] : relations) {
      if (endsWith(relation.first, "/sharedStrings")) sharedPart = resolvePart(relation.second);
    }
    if (sharedPart.empty()) sharedPart = kSharedStringsPart;
    {
      ArchiveReader archive;
      if (!openArchive(archive)) return false;
      std::string name;
      bool found = false;
      while (!found && archive.next(name)) found = samePart(name, sharedPart);
      if (archive.failed()) {
        fail(XlsxFault::kUnreadable, sharedPart, {}, archive.reason());
        return false;
      }
      // A workbook without shared strings has none to look up.
      if (found && !parseStreamed(archive, Pass::kSharedStrings)) return false;
    }
    // The third reading stays open in the state, and the sheet parser is made now but fed nothing
    // until next asks for a row.
    if (!openArchive(sheetArchive) || !findPart(sheetArchive, sheetPart)) return false;
    newParser(Pass::kSheet);
    chunk.reset(new char[kChunk]);
    return true;
  }

  // ---- the parser's handlers ----

  static void XMLCALL onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                                int) {
    auto& s = *static_cast<State*>(self);
    // Any document type declaration fails the part as bad XML.
    s.fail(XlsxFault::kBadXml, s.partName(), {}, "a document type declaration");
  }

  static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** atts) {
    auto& s = *static_cast<State*>(self);
    s.sinceCallback = 0;
    if (s.error) return;
    if (s.tags.size() >= kDeepest) {
      s.fail(XlsxFault::kBadXml, s.partName(), {}, "elements nested too deep");
      return;
    }
    const Tag tag = tagOf(localName(name));
    // Every element, known or not, is pushed, so that each onEnd pops the matching entry.
    s.tags.push_back(tag);
    switch (s.pass) {
      case Pass::kWorkbook:
        if (tag == Tag::kSheet) {
          const XML_Char* sheet = attribute(atts, "name");
          const XML_Char* id = attribute(atts, "id");
          // A sheet without an id is dropped; one without a name is kept with an empty name.
          if (id != nullptr) s.sheets.emplace_back(sheet ? sheet : "", id);
        }
        return;
      case Pass::kRelations:
        if (tag == Tag::kRelationship) {
          const XML_Char* id = attribute(atts, "Id");
          const XML_Char* type = attribute(atts, "Type");
          const XML_Char* target = attribute(atts, "Target");
          // emplace keeps the first relationship of a repeated id.
          if (id && type && target) s.relations.emplace(id, std::pair(type, target));
        }
        return;
      case Pass::kSharedStrings:
        // Two open tags mean an <si> directly under the document's root, which starts a new
        // string.
        if (tag == Tag::kSi && s.tags.size() == 2) {
          s.text.clear();
          s.full = false;
        }
        return;
      case Pass::kSheet:
        if (tag == Tag::kRow) {
          s.startRow(atts);
        } else if (tag == Tag::kC && s.inRow) {
          s.startCell(atts);
        }
        return;
    }
  }

  static void XMLCALL onEnd(void* self, const XML_Char*) {
    auto& s = *static_cast<State*>(self);
    s.sinceCallback = 0;
    if (s.error || s.tags.empty()) return;
    const Tag tag = s.tags.back();
    s.tags.pop_back();
    // After the pop, one open tag means the closing <si> sat directly under the root.
    if (s.pass == Pass::kSharedStrings && tag == Tag::kSi && s.tags.size() == 1) {
      s.keepShared();
    } else if (s.pass == Pass::kSheet) {
      if (tag == Tag::kC && s.inRow) {
        s.endCell();
      } else if (tag == Tag::kRow && s.inRow) {
        s.inRow = false;
        s.rowReady = true;
        // The resumable stop hands control back to next with the row complete; the parse resumes
        // from the same point on the following call.
        expatApi().stopParser(s.parser, XML_TRUE);
      }
    }
  }

  // True when text at the top of the open elements is a string's: a <t>
  // directly under <si> or <is>, or under one of their runs <r> (never
  // under the readings <rPh>).
  bool inStringText() const {
    // Example: sst, si, r, t is string text; sst, si, rPh, t is not, since rPh is kOther.
    const std::size_t n = tags.size();
    if (n < 2 || tags[n - 1] != Tag::kT) return false;
    const Tag parent = tags[n - 2];
    if (parent == Tag::kSi || parent == Tag::kIs) return true;
    return parent == Tag::kR && n >= 3 && (tags[n - 3] == Tag::kSi || tags[n - 3] == Tag::kIs);
  }

  static void XMLCALL onText(void* self, const XML_Char* data, int len) {
    auto& s = *static_cast<State*>(self);
    s.sinceCallback = 0;
    if (s.error || len <= 0) return;
    const std::size_t n = static_cast<std::size_t>(len);
    bool wanted = false;
    if (s.pass == Pass::kSharedStrings) {
      wanted = s.inStringText();
    } else if (s.pass == Pass::kSheet && s.inRow && !s.tags.empty()) {
      // A sheet keeps the value of a <v> directly inside <c>, or an inline string's text under
      // <is>; anything else in the row is ignored.
      wanted = s.inStringText() || (s.tags.back() == Tag::kV && s.tags.size() >= 2 &&
                                    s.tags[s.tags.size() - 2] == Tag::kC);
    }
    if (!wanted || s.full) return;
    // An oversized cell in the sheet fails at once; an oversized shared string is only marked, and
    // fails later if a cell refers to it.
    if (s.text.size() + n > kXlsxLongestCell) {
      if (s.pass == Pass::kSheet) {
        s.fail(XlsxFault::kCellTooLong, s.sheetPart, s.cellName());
        return;
      }
      s.full = true;  // said when a cell refers to it
      s.text.clear();
      return;
    }
    s.text.append(data, n);
  }

  // ---- the shared strings ----

  void keepShared() {
    // UINT32_MAX marks a cell with no shared string, so indices must stay below it.
    if (shared.size() >= UINT32_MAX - 1) {
      fail(XlsxFault::kTooMuchSharedText, sharedPart);
      return;
    }
    if (full) {
      // An empty placeholder keeps the indices of later strings in step with their order in the
      // part.
      tooLong.push_back(static_cast<std::uint32_t>(shared.size()));
      shared.emplace_back();
      return;
    }
    decodeEscapes(text, 0);
    sharedBytes += text.size() + sizeof(std::string_view);
    if (sharedBytes > kXlsxMostSharedText) {
      fail(XlsxFault::kTooMuchSharedText, sharedPart);
      return;
    }
    if (text.empty()) {
      shared.emplace_back();
      return;
    }
    // A string over a quarter block (262 144 bytes) gets a block of its own exact size; shorter
    // ones fill shared blocks. Blocks never move, so the views in shared stay valid.
    if (text.size() > kBlock / 4) {
      blocks.emplace_back(new char[text.size()]);
      std::copy(text.begin(), text.end(), blocks.back().get());
      shared.emplace_back(blocks.back().get(), text.size());
      return;
    }
    // When the string does not fit in the current block, the rest of that block is left unused and
    // a new one begins.
    if (blockUsed + text.size() > kBlock) {
      blocks.emplace_back(new char[kBlock]);
      smallBlock = blocks.back().get();
      blockUsed = 0;
    }
    std::copy(text.begin(), text.end(), smallBlock + blockUsed);
    shared.emplace_back(smallBlock + blockUsed, text.size());
    blockUsed += text.size();
  }

  // ---- the sheet ----

  void startRow(const XML_Char** atts) {
    // A row without "r" follows the last one; the sum is 64-bit so it cannot wrap.
    std::uint64_t number = rowNumber + std::uint64_t{1};
    if (const XML_Char* r = attribute(atts, "r"); r != nullptr) {
      if (!parseNumber(r, number) || number == 0) {
        fail(XlsxFault::kBadReference, sheetPart, r);
        return;
      }
    }
    if (number > kXlsxMostRows) {
      fail(XlsxFault::kTooManyRows, sheetPart, std::to_string(number));
      return;
    }
    // Row numbers must rise strictly: a repeated or earlier number fails.
    if (number <= rowNumber) {
      fail(XlsxFault::kBadReference, sheetPart, std::to_string(number));
      return;
    }
    rowNumber = static_cast<std::uint32_t>(number);
    column = 0;
    cells.clear();
    rowText.clear();
    rowBytes = 0;
    inRow = true;
  }

  void startCell(const XML_Char** atts) {
    std::uint32_t next = column + 1;
    if (const XML_Char* r = attribute(atts, "r"); r != nullptr) {
      const std::string_view ref(r);
      // Past XFD, however many letters: a column no sheet holds.
      std::size_t letters = 0;
      while (letters < ref.size() && ref[letters] >= 'A' && ref[letters] <= 'Z') ++letters;
      // Example: "AB3" gives column 28. Four or more capital letters are a column past any sheet,
      // and a reference with no letters, or with anything but digits after them, gives 0.
      next = letters > 3 ? kXlsxMostColumns + 1 : referenceColumn(ref);
      if (next == 0 && letters <= 3) {
        fail(XlsxFault::kBadReference, sheetPart, std::string(ref));
        return;
      }
      if (next > kXlsxMostColumns) {
        fail(XlsxFault::kTooManyColumns, sheetPart, std::string(ref));
        return;
      }
    }
    if (next > kXlsxMostColumns) {
      fail(XlsxFault::kTooManyColumns, sheetPart, XlsxColumnName(next) + std::to_string(rowNumber));
      return;
    }
    // column takes the bad value before the fault, so cellName names the offending cell.
    if (next <= column) {
      column = next;
      fail(XlsxFault::kBadReference, sheetPart, cellName());
      return;
    }
    column = next;
    const XML_Char* type = attribute(atts, "t");
    // A cell without a type is a number.
    cellType = type ? type : "n";
    text.clear();
  }

  void endCell() {
    PendingCell cell;
    cell.column = column;
    // No text means no cell: it adds nothing to the row's length and is not kept.
    if (text.empty()) {
      // A cell of a style alone, or a formula without its value.
    } else if (cellType == "s") {
      std::uint64_t index = 0;
      // A shared cell's text is its index, which must parse and lie within the table.
      if (!parseNumber(text, index) || index >= shared.size()) {
        fail(XlsxFault::kBadReference, sheetPart, cellName());
        return;
      }
      if (std::binary_search(tooLong.begin(), tooLong.end(), static_cast<std::uint32_t>(index))) {
        fail(XlsxFault::kCellTooLong, sheetPart, cellName());
        return;
      }
      cell.shared = static_cast<std::uint32_t>(index);
      cell.size = shared[cell.shared].size();
    } else {
      if (cellType == "b") {
        // Boolean cells read "1" and "0" as TRUE and FALSE; other text stays as it is.
        if (text == "1") text = "TRUE";
        if (text == "0") text = "FALSE";
      } else if (cellType == "n") {
        cell.number = !text.empty();
      } else {
        // Cells of any other type may hold _xHHHH_ escapes.
        decodeEscapes(text, 0);
      }
      // The text is placed by offset, not view, since rowText can reallocate as the row grows.
      cell.start = rowText.size();
      cell.size = text.size();
      rowText += text;
    }
    rowBytes += cell.size;
    if (rowBytes > kXlsxLongestRow) {
      fail(XlsxFault::kRowTooLong, sheetPart, std::to_string(rowNumber));
      return;
    }
    if (cell.size > 0) cells.push_back(cell);
    text.clear();
  }

  void takeRow(XlsxRow& row) {
    row.number = rowNumber;
    row.cells.clear();
    // Cells are kept in rising column order, so the last one gives the width; columns between them
    // stay default cells. Views into rowText last only until the next row starts.
    const std::uint32_t width = cells.empty() ? 0 : cells.back().column;
    row.cells.resize(width);
    for (const PendingCell& cell : cells) {
      XlsxCell& out = row.cells[cell.column - 1];
      out.number = cell.number;
      out.text = cell.shared != UINT32_MAX
                     ? shared[cell.shared]
                     : std::string_view(rowText).substr(cell.start, cell.size);
    }
  }
};

XlsxSheetReader::XlsxSheetReader() : state_(std::make_unique<State>()) {}
XlsxSheetReader::~XlsxSheetReader() = default;

bool XlsxSheetReader::open(const std::filesystem::path& path) {
  state_->path = path;
  state_->inMemory = false;
  return state_->start();
}

bool XlsxSheetReader::openBytes(std::string_view bytes) {
  state_->bytes = bytes;
  state_->inMemory = true;
  return state_->start();
}

const std::string& XlsxSheetReader::sheetName() const { return state_->sheetName; }

const std::optional<XlsxError>& XlsxSheetReader::error() const { return state_->error; }

bool XlsxSheetReader::next(XlsxRow& row) {
  State& s = *state_;
  // pass is kSheet only after a start that got as far as the sheet.
  if (s.parser == nullptr || s.pass != Pass::kSheet) return false;
  while (!s.rowReady) {
    if (s.error || s.finished) return false;
    XML_Status status;
    // A suspended parse must be resumed first; resuming parses the rest of the chunk already fed,
    // up to the next row end.
    if (s.suspended) {
      status = expatApi().resumeParser(s.parser);
      if (status == XML_STATUS_ERROR) s.xmlFailure();
    } else {
      const long n = s.sheetArchive.read(s.chunk.get(), kChunk);
      if (n < 0) {
        s.fail(XlsxFault::kUnreadable, s.sheetPart, {}, s.sheetArchive.reason());
        return false;
      }
      // A read of zero bytes is the end of the part, fed as the last.
      s.lastFed = n == 0;
      status = s.feed(s.chunk.get(), static_cast<std::size_t>(n), s.lastFed);
    }
    if (status == XML_STATUS_ERROR || s.error) return false;
    s.suspended = status == XML_STATUS_SUSPENDED;
    // The parse is finished only when the last chunk was fed and it was not left suspended; a row
    // ending within that chunk is still delivered first.
    if (!s.suspended && s.lastFed) s.finished = true;
  }
  s.rowReady = false;
  s.takeRow(row);
  return true;
}

}  // namespace quelbin

// Reading a list's text, from a plain file or its archive: see
// ReadBookSource, ReadAreaSource and ReadOfficeSource in book_sources.h.
#include <memory>
#include <string>
#include <utility>

#include "data/book_sources.h"
#include "platform/archive_file.h"
#include "platform/cp932.h"
#include "platform/file_hash.h"
#include "platform/text_file.h"

namespace quelbin {

Status ReadBookSource(const BookSource& source, std::string& bytes, std::string& sha256) {
  if (!source.archive()) {
    if (Status read = ReadWholeFile(source.path, bytes); !read.ok()) return read;
    sha256 = Sha256OfBytes(bytes);
    return Status::Ok();
  }
  if (Status hashed = Sha256OfFile(source.path, sha256); !hashed.ok()) return hashed;
  return ReadArchiveMember(source.path, source.member, bytes);
}

namespace {

// The list's text in UTF-8, kept by `arena`. A plain file is mapped, not
// copied; code page 932 is decoded straight into the arena.
Status readText(const BookSource& source, TextArena& arena, std::string_view& text,
                std::string& sha256) {
  std::string_view bytes;
  if (source.archive()) {
    std::string member;
    if (Status read = ReadBookSource(source, member, sha256); !read.ok()) return read;
    bytes = arena.adopt(std::move(member));
  } else {
    auto file = std::make_shared<MappedFile>();
    if (Status opened = file->open(source.path); !opened.ok()) return opened;
    file->populate();
    bytes = file->bytes();
    sha256 = Sha256OfBytes(bytes);
    arena.keepAlive(file);
  }
  if (source.edition == SourceEdition::kUtfKenAll) {
    text = bytes;
  } else {
    char* out = arena.allocate(DecodedCp932Bound(bytes.size()));
    text = std::string_view(out, DecodeCp932Into(bytes, out));
  }
  return Status::Ok();
}

}  // namespace

Status ReadAreaSource(const BookSource& source, AreaTable& table, std::string& sha256,
                      const BookWarnings& warn) {
  std::string_view text;
  if (Status read = readText(source, table.texts, text, sha256); !read.ok()) return read;
  return ParseAreaText(text, source.edition, source.displayName(), table, warn);
}

Status ReadOfficeSource(const BookSource& source, OfficeTable& table, std::string& sha256) {
  std::string_view text;
  if (Status read = readText(source, table.texts, text, sha256); !read.ok()) return read;
  return ParseOfficeText(text, source.displayName(), table);
}

}  // namespace quelbin

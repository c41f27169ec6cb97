// The files the address-book window opens and saves: see sheet_files.h.
#include "app/sheet_files.h"

#include <QFile>
#include <algorithm>
#include <string>

#include "convert/answer_row.h"
#include "platform/cp932.h"
#include "platform/text_file.h"

namespace quelbin {
namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

QString nameOf(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.filename().string()));
}

class CsvFormat final : public SheetFormat {
 public:
  QStringList filters() const override {
    return {QStringLiteral("CSV UTF-8、BOM 付き (*.csv)"),
            QStringLiteral("CSV シフト JIS、コードページ 932 (*.csv)")};
  }
  bool handles(const std::filesystem::path& path) const override {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".csv" || ext == ".txt";
  }
  SaveChoice choiceFor(int filter) const override { return SaveChoice{filter == 1}; }

  QString read(const std::filesystem::path& path, Sheet& sheet, QString& warning) const override {
    std::string bytes;
    if (const Status s = ReadWholeFile(path, bytes); !s.ok()) return fromUtf8(s.message());
    const CsvTextRead read = ReadCsvText(bytes, sheet);
    const QString name = nameOf(path);
    constexpr auto kResave =
        u"表計算ソフトで「CSV UTF-8」か「CSV」の形式で保存しなおしてください。";
    switch (read.problem) {
      case CsvTextRead::Problem::kUtf16:
        return name + QStringLiteral(" は UTF-16 のテキスト（「Unicode テキスト」）です。") +
               QString::fromUtf16(kResave);
      case CsvTextRead::Problem::kTabSeparated:
        return name + QStringLiteral(" はタブ区切りのテキストで、CSV ではありません。") +
               QString::fromUtf16(kResave);
      case CsvTextRead::Problem::kRecordTooLong:
        return name + QStringLiteral(
                          " の %1 行目から、16 MiB を超える行が始まります"
                          "（閉じていない引用符があるのかもしれません）。")
                          .arg(read.line);
      case CsvTextRead::Problem::kNone:
        break;
    }
    if (read.line > 0) {
      warning =
          name + QStringLiteral(
                     " の %1 行目などに %2 として読めない文字があり、"
                     "「\uFFFD」にしました。")
                     .arg(read.line)
                     .arg(read.cp932 ? QStringLiteral("シフト JIS") : QStringLiteral("UTF-8"));
    }
    return {};
  }

  QString write(const std::filesystem::path& path, const SheetOutput& output,
                const SaveChoice& choice, const FileWork& work, QString& warning) const override {
    std::string text = CsvText(output, work);
    if (work.cancel && *work.cancel) return {};
    std::string bytes;
    if (choice.cp932) {
      std::size_t replaced = 0;
      bytes = EncodeCp932(text, &replaced);
      if (replaced > 0) {
        warning = QStringLiteral("シフト JIS で表せない %1 文字を「?」にしました。").arg(replaced);
      }
    } else {
      bytes.reserve(text.size() + 3);
      bytes = "\xEF\xBB\xBF";
      bytes += text;
    }
    text = {};
    if (const Status s = WriteFileAtomically(path, bytes); !s.ok()) return fromUtf8(s.message());
    return {};
  }
};

}  // namespace

std::string CsvText(const SheetOutput& output, const FileWork& work) {
  std::string text;
  std::vector<std::string_view> cells;
  const auto line = [&](const auto& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) text += ',';
      AppendCsvField(text, fields[i]);
    }
    text += "\r\n";
  };
  if (!output.header.empty()) line(output.header);
  for (std::size_t r = 0; r < output.rows; ++r) {
    if (work.cancel && *work.cancel) break;
    cells.clear();
    output.row(r, cells);
    line(cells);
    if (work.done) *work.done = r + 1;
  }
  return text;
}

const std::vector<const SheetFormat*>& SheetFormats() {
  static const CsvFormat csv;
  static const std::vector<const SheetFormat*> formats = {&csv};
  return formats;
}

const SheetFormat& SheetFormatFor(const std::filesystem::path& path) {
  for (const SheetFormat* f : SheetFormats()) {
    if (f->handles(path)) return *f;
  }
  return *SheetFormats().front();
}

}  // namespace quelbin

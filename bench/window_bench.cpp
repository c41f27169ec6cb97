// The convert button in the window with a pasted list of 100,000 hyphenated
// codes: reading Text1, the conversion, and filling Text2. Runs offscreen
// unless QT_QPA_PLATFORM says otherwise.
//
// `window_bench --floor INPUT DATA_DIR` is the floor that bench/window/run.sh
// sets beside the real window: in one shown window it times Qt's own
// setPlainText of INPUT into Text1 and of the conversion's result into Text2,
// then the click that produces the same result, and prints each in seconds
// with the resident memory once both boxes are full.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/form1.h"
#include "convert/batch.h"
#include "data/csv_import.h"
#include "platform/text_file.h"

namespace fs = std::filesystem;
using namespace quelbin;

namespace {

void BM_Command1Click100k(benchmark::State& state) {
  const fs::path kenAll = QUELBIN_BENCH_KEN_ALL;
  if (!FileExists(kenAll)) {
    state.SkipWithError("the real list is not beside the clone");
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("quelbin-wbench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    ZipList list;
    NullStatusLine quiet;
    if (!ConvCSV(list, kenAll, dir / "zip.dat", quiet).ok()) {
      state.SkipWithError("ken_all.csv did not import");
      fs::remove_all(dir);
      return;
    }
  }
  Form1 form(dir);
  form.Form_Load();
  QString input;
  for (int i = 0; i < 100000; ++i) {
    input += QStringLiteral("%1-%2\n")
                 .arg(100 + i % 900, 3, 10, QChar(u'0'))
                 .arg(i % 10000, 4, 10, QChar(u'0'));
  }
  form.Text1->setPlainText(input);
  for (auto _ : state) {
    form.Command1_Click();
    QCoreApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
  fs::remove_all(dir);
}
BENCHMARK(BM_Command1Click100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lets the boxes lay out and paint what they were given.
void drain() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

int runFloor(const char* inputPath, const char* dataDir) {
  Form1 form(dataDir);
  if (form.Form_Load() != Form1::Startup::kReady) return 1;
  drain();
  QFile file(QString::fromLocal8Bit(inputPath));
  if (!file.open(QIODevice::ReadOnly)) return 1;
  QString input = QString::fromUtf8(file.readAll());
  file.close();

  QElapsedTimer timer;
  timer.start();
  form.Text1->setPlainText(input);
  drain();
  const double text1Set = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  input.clear();
  input.squeeze();

  OutputOptions options;
  QString result = CoreToTextBox(ConvertBatch(TextBoxToCore(*form.Text1), form.zipList(), options));
  const std::size_t resultHash = qHash(result);
  timer.start();
  form.Text2->setPlainText(result);
  drain();
  const double text2Set = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  result.clear();
  result.squeeze();
  const long rss = residentKb();

  form.Text2->clear();
  drain();
  timer.start();
  form.Command1_Click();
  drain();
  const double click = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  const bool same = qHash(form.Text2->toPlainText()) == resultHash;

  std::printf("text1_set %.4f\ntext2_set %.4f\nclick %.4f\nrss_kb %ld\nsame %d\n", text1Set,
              text2Set, click, rss, same ? 1 : 0);
  return same ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  InstallFontSubstitutions();
  if (argc == 4 && std::strcmp(argv[1], "--floor") == 0) return runFloor(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

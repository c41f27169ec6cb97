// The convert button in the window with a pasted list of 100,000 hyphenated
// codes: reading Text1, the conversion, and filling Text2. Runs offscreen
// unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <string>

#include "app/form1.h"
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
    ConvCSV(list, kenAll, dir / "zip.dat", quiet);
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

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  InstallFontSubstitutions();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// quelbin-cli: postal codes to addresses from the shell.
#include "cli/cli.h"

int main(int argc, char** argv) { return quelbin::runCliMain(argc, argv); }

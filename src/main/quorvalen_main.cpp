// Process entry. Everything the program does lives in the areas; this file only hands over.
#include "main/entry.hpp"

int main(int argc, char** argv) { return qrv_main::run(argc, argv); }

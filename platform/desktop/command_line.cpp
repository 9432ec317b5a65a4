/*
 * Turns the command line into an exit status. One getopt_long pass notes what was asked and
 * refuses at the first bad option, leftover words are refused next, and after that help or the
 * version is printed. The caller exits with the value returned, or goes on at -1.
 */
#include "platform/desktop/command_line.h"

#include <getopt.h>

#include <cstdio>

#ifndef KELVO_VERSION_MAJOR
#error "the build names the version (KELVO_VERSION_MAJOR, _MINOR, _REVISION)"
#endif

namespace kelvo {

namespace {

constexpr const char* kHelp =
    "usage: kelvo [OPTIONS]\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Shows the battery's charge and the time left in the notification area,\n"
    "warns at 30, 15 and 5 minutes left, and can log every change of level to a\n"
    "file. Its settings are kept in $XDG_CONFIG_HOME/kelvo.ini (~/.config/kelvo.ini).\n";

}  // namespace

int ReadCommandLine(int argc, char** argv) {
    const option options[] = {
        {"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, 'V'}, {nullptr, 0, nullptr, 0}};
    // Silences getopt_long's own message, so a refusal prints one text, the one below with the
    // usage.
    opterr = 0;
    bool help = false, version = false;
    // Options are noted here and answered after the loop, so "--help --bogus" is refused with 2
    // and prints no help to stdout.
    for (int code; (code = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        if (code == 'h') {
            help = true;
        } else if (code == 'V') {
            version = true;
        } else {
            std::fprintf(stderr, "kelvo: unknown option %s\n%s", argv[optind - 1], kHelp);
            return kExitRefused;
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "kelvo: it takes no arguments: %s\n%s", argv[optind], kHelp);
        return kExitRefused;
    }
    // Tested before version, so help wins when both are given.
    if (help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (version) {
        std::printf("kelvo %d.%d.%d\n%s\n", KELVO_VERSION_MAJOR, KELVO_VERSION_MINOR, KELVO_VERSION_REVISION,
                    KELVO_LEGAL_COPYRIGHT);
        return 0;
    }
    return -1;
}

}  // namespace kelvo

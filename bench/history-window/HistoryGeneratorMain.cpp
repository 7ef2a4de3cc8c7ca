// clackwise-history-generator FOLDER [DAYS [MACHINE [MINUTES-PER-DAY]]]:
// writes a synthetic typing history ending today into FOLDER, as the store
// would have recorded it, for the demo, screenshots and benchmarks.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/SyntheticHistoryFile.h"
#include "ui/history/HistoryDates.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5) {
        std::fputs("usage: clackwise-history-generator FOLDER [DAYS [MACHINE [MINUTES-PER-DAY]]]\n",
                   stderr);
        return 2;
    }
    const int Days = argc > 2 ? std::atoi(argv[2]) : 400;
    const std::string Machine = argc > 3 ? argv[3] : "demo";
    const int PerDay = argc > 4 ? std::atoi(argv[4]) : 360;
    if (Days < 1 || Days > 100 * 366 || PerDay < 1 || PerDay > 1440) {
        std::fputs("clackwise-history-generator: DAYS or MINUTES-PER-DAY out of range\n", stderr);
        return 2;
    }
    const clackwise::TDayNumber Today = clackwise::LocalToday();
    std::string Error;
    const int64_t Rows = clackwise::WriteSyntheticHistory(argv[1], Machine, Today - Days + 1, Today,
                                                          20261222, PerDay, Error);
    if (Rows < 0) {
        std::fprintf(stderr, "clackwise-history-generator: %s\n", Error.c_str());
        return 1;
    }
    std::printf("%lld minute rows for %d days in %s\n", static_cast<long long>(Rows), Days,
                argv[1]);
    return 0;
}

#include "ui/history/HistoryWindowHost.h"

namespace clackwise {

TMachineList ListMachines(THistorySource& Source) {
    TMachineList List;
    try {
        List.Names = Source.Machines();
    } catch (const THistoryPending&) {
        List.Waiting = true;  // asked again when the read ends
    } catch (const std::exception&) {
        // The view names the failure when it reads.
    }
    List.Revision = Source.Revision();
    return List;
}

}  // namespace clackwise

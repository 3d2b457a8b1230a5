/*
 * Registers the stage editor panes, then runs the application and returns its exit code.
 */
#include "editors/EditorPanes.h"
#include "shell/ApplicationMain.h"

int main(int argc, char** argv) {
    qv::registerStagePanes();
    return qv::runApplication(argc, argv);
}

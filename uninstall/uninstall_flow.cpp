#include "uninstall_flow.h"

void run_uninstall() {}

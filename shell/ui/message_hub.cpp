/*
 * Defines the program's one message hub pointer, which starts out null.
 */
#include "shell/ui/message_hub.h"

CMessageHub* g_pMessageHub = nullptr;

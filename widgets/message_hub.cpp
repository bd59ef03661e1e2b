#include "widgets/message_hub.h"

CMessageHub* g_pMessageHub = nullptr;

#include "shared_session_logger.h"

// SPDX-License-Identifier: MIT
#include "server/server_state.h"

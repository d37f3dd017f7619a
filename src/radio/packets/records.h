#pragma once

// Every record that the frame decoder fills from a response or push frame.
#include "radio/packets/pushes.h"
#include "radio/packets/responses.h"
#include "radio/packets/self_info_response.h"

/*
 * Wipes the password in the destructor body, while the string still exists.
 */
#include "ClientData.h"

#include "SecureMemory.h"

TClientData::~TClientData() {
    SecureWipe(Password);
}

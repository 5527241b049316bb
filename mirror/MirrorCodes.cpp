#include "mirror/MirrorCodes.h"

#include <array>

namespace {

constexpr std::array<const char*, 8> MessageNames = {"Login", "SyncReq", "SyncAck", "SyncNak",
                                                     "Nop",   "DeleteReq", "DeleteAck", "DeleteNak"};
constexpr std::array<const char*, 3> RoleNames = {"Unknown", "Master", "Slave"};
constexpr std::array<const char*, 17> StateNames = {
    "Not used",     "Init",           "WaitForConnect", "Connecting",     "Listening",   "WaitForLogin",
    "MasterSyncTx", "MasterSyncRx",   "MasterDeleteTx", "MasterDeleteRx", "MasterIdle",  "SlaveSyncRx",
    "SlaveSyncTx",  "SlaveDeleteRx",  "SlaveDeleteTx",  "SlaveIdle",      "WaitForReconnect"};

template <std::size_t N>
QString nameAt(const std::array<const char*, N>& names, int index, const char* other)
{
    // Valid indexes are 0 to N - 1: with 3 role names, 2 gives "Slave" and 3 the fallback.
    if (index < 0 || static_cast<std::size_t>(index) >= N)
        return QLatin1String(other);
    return QLatin1String(names[static_cast<std::size_t>(index)]);
}

}  // namespace

QString mirrorMessageName(int code) { return nameAt(MessageNames, code - 1, "Unknown message"); }

QString mirrorRoleName(int role) { return nameAt(RoleNames, role, "Unknown role"); }

QString mirrorStateName(int state) { return nameAt(StateNames, state, "?"); }

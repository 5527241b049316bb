#pragma once

#include <QString>

// The vocabulary of the mirror link. The numbers travel on the link (message
// codes) and appear in logs (roles, states), so they are fixed.

enum class MirrorMessageCode : int {
    Login = 1,
    SyncReq = 2,
    SyncAck = 3,
    SyncNak = 4,
    Nop = 5,
    DeleteReq = 6,
    DeleteAck = 7,
    DeleteNak = 8,
};

enum class MirrorLinkRole : int {
    Unknown = 0,
    Master = 1,
    Slave = 2,
};

enum class MirrorLinkState : int {
    NotUsed = 0,
    Init = 1,
    WaitForConnect = 2,
    Connecting = 3,
    Listening = 4,
    WaitForLogin = 5,
    MasterSyncTx = 6,
    MasterSyncRx = 7,
    MasterDeleteTx = 8,
    MasterDeleteRx = 9,
    MasterIdle = 10,
    SlaveSyncRx = 11,
    SlaveSyncTx = 12,
    SlaveDeleteRx = 13,
    SlaveDeleteTx = 14,
    SlaveIdle = 15,
    WaitForReconnect = 16,
};

// "Login" ... "DeleteNak"; any other code "Unknown message".
QString mirrorMessageName(int code);
// "Unknown", "Master", "Slave"; any other value "Unknown role".
QString mirrorRoleName(int role);
// "Not used" ... "WaitForReconnect"; any other value "?".
QString mirrorStateName(int state);

inline QString mirrorMessageName(MirrorMessageCode code) { return mirrorMessageName(static_cast<int>(code)); }
inline QString mirrorRoleName(MirrorLinkRole role) { return mirrorRoleName(static_cast<int>(role)); }
inline QString mirrorStateName(MirrorLinkState state) { return mirrorStateName(static_cast<int>(state)); }

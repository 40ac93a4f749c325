#ifndef KXLIB_FIRMWAREUPDATEWAITS_H
#define KXLIB_FIRMWAREUPDATEWAITS_H

namespace kxlib {

// Every wait, time-out and poll interval of the firmware update, in
// milliseconds. The defaults are the device's timing; a test may shorten
// them to run a whole update in seconds.
struct FirmwareUpdateWaits
{
    // Application commands E and B (network: per try; serial: per poll).
    unsigned long appCommandMs = 1000;

    // Network bootloader, per try.
    unsigned long bootConnectMs = 1000;
    unsigned long bootEraseMs = 10000;
    unsigned long bootProgramMs = 1000;
    unsigned long bootResetMs = 1000;

    // Serial bootloader: poll intervals and time budgets.
    unsigned long serialConnectPollMs = 500;
    unsigned long serialConnectBudgetMs = 5000;
    unsigned long serialErasePollMs = 9000;
    unsigned long serialResetErasedPollMs = 500;
    unsigned long serialResetErasedBudgetMs = 5000;
    unsigned long serialReconnectPauseMs = 500;
    unsigned long serialProgramPollMs = 10;
    unsigned long serialProgramLastPollMs = 500;
    unsigned long serialProgramBudgetMs = 10000;
    unsigned long serialResetPollMs = 500;
    unsigned long serialResetBudgetMs = 5000;

    // Device restart before the EEPROM step, the reconnect loop after it,
    // and the EEPROM write itself.
    unsigned long restartMs = 20000;
    unsigned long reconnectMs = 10000;
    unsigned long eepromWriteMs = 10000;

    // Before the closing search: bootloader family, binary family.
    unsigned long finishMs = 8000;
    unsigned long finishBinaryMs = 15000;

    // Binary family: poll interval of erase and verify, of program blocks,
    // and the pause after each reset request.
    unsigned long binaryPollMs = 100;
    unsigned long binaryProgramPollMs = 1;
    unsigned long binaryResetPauseMs = 300;
};

} // namespace kxlib

#endif

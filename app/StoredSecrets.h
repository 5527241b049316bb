#pragma once

// A key phrase or database password found in clear text in the settings (an
// older installation, a hand edit) is stored in the protected form, as the
// settings dialogs store it; also when no dialog is ever shown (headless).
// A value that cannot be protected stays as it is and is reported.
void protectClearSecrets();

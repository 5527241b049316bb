#pragma once

class Application;

// The first-run dialogs of the start-up: the network and the database
// settings, each shown until its settings are stored.
void connectFirstRunDialogs(Application& talu);

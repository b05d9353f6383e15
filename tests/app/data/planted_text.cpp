// A planted text the scan must find.
const char16_t* kPlanted = u"Snooze";
const char16_t* kFormat = u"%02i:%02i";

// Three of the four entry points: the loader must refuse this library.
extern "C" {
__attribute__((visibility("default"))) void LoadAGT(const char*) {}
__attribute__((visibility("default"))) void SpeakAGT(const char*) {}
__attribute__((visibility("default"))) void ActionAGT(const char*) {}
}

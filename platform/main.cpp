// The host's entry: loads the install program on the modelled PC and runs it.
#include "platform/host.h"
#include "setup/setzt.h"

int main(int argc, char **argv) {
    return HOST_MAIN(argc, argv, MAIN);
}

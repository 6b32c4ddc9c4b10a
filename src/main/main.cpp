/*
 * Process entry point: passes the arguments on and returns run's exit code.
 */
#include "main/Application.h"

int main(int argc, char** argv)
{
    return Main::run(argc, argv);
}

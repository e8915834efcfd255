// The simulated host as a program of its own.
#include "simhost/sim.h"

int main(int argc, char** argv)
{
    return sim::hostMain({KELPORA_YEAR, KELPORA_API_RELEASE}, std::vector<std::string>(argv + 1, argv + argc));
}

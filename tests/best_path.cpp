#include "best_path.h"

#include "cpu_features.h"
#include "kernels.h"

extern "C" const char* best_path_for_this_processor(void) {
    return verlix::best_translation(verlix::read_cpu_features()).name;
}

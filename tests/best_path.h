/* The name of the fastest translation path this processor runs, by the
 * library's own choice from the processor's features (best_translation on
 * read_cpu_features, which its tests judge on made-up processors): what
 * the library must report. For the test in C. */
#ifndef VERLIX_TESTS_BEST_PATH_H
#define VERLIX_TESTS_BEST_PATH_H

#ifdef __cplusplus
extern "C" {
#endif
const char* best_path_for_this_processor(void);
#ifdef __cplusplus
}
#endif
#endif

#ifndef KVL_FACES_H
#define KVL_FACES_H
/* The face module's whole interface, plain C so that the core opens it with
 * dlopen and no C++ library's types cross the boundary. */

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever a function's meaning or a struct's layout changes; the
 * core refuses a module of another version. */
#define KVL_FACES_VERSION 1

/* A face's box in the searched picture's pixels, and the detector's score
 * (0 is its own threshold; higher is surer). */
typedef struct KvlFace {
  int left;
  int top;
  int width;
  int height;
  double score;
} KvlFace;

int kvl_faces_version(void);

/* Finds upright frontal faces in a `width` x `height` picture of 8-bit grey
 * (`channels` 1) or R,G,B (`channels` 3) pixels, rows `stride` bytes apart,
 * top row first. Keeps those scoring at least `min_score`, strongest first,
 * and writes up to `capacity` of them to `faces`. Returns how many it kept
 * (possibly more than `capacity`), or -1 when it could not search (bad
 * arguments, out of memory); `error`, when not null, then gets a short
 * reason. Safe to call from several threads at once. */
int kvl_faces_find(const unsigned char* pixels, int width, int height, int stride, int channels,
                   double min_score, KvlFace* faces, int capacity, char* error, int error_size);

#ifdef __cplusplus
}
#endif

#endif

/* What the viewer's glue exports to the page's worker (and to its native test). One clip at a time. */
#ifndef LG_VIEWER_GLUE_H
#define LG_VIEWER_GLUE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int viewer_open(void);
const char *viewer_message(void);
void *viewer_alloc(size_t size);
void viewer_free(void *p);
int viewer_feed(const void *data, size_t size);
int viewer_feed_end(void);
const char *viewer_info_json(void);
const uint8_t *viewer_frame_rgba(double rate, uint32_t frame);
const uint8_t *viewer_frame_planes(void);
size_t viewer_frame_bytes(void);
const uint8_t *viewer_group_planes(double rate, uint32_t group);
uint32_t viewer_group_frames(void);
const uint8_t *viewer_convert(const uint8_t *planes);
double viewer_rate_reached(void);
double viewer_bytes_read(void);
double viewer_psnr(double squared_error, double samples);
/* Reading by byte ranges (a clip streamed from a server). */
int viewer_set_file_size(double size);
int viewer_feed_at(double offset, const void *data, size_t size);
const char *viewer_plan_rate_json(uint32_t first, uint32_t count, double rate);
double viewer_group_bytes(uint32_t group, double rate);

#ifdef __cplusplus
}
#endif

#endif

/* The type finder: a clip file starts with "CLIP3D" and its version (1, 2 or 3). */
#include "clip_elements.h"
#include "clip_formats.h"

#include <string.h>

static void clip_typefind(GstTypeFind *find, gpointer data) {
  (void)data;
  const guint8 *head = gst_type_find_peek(find, 0, 8);
  if (head && memcmp(head, "CLIP3D", 6) == 0 && head[7] == 0 && head[6] >= 1 && head[6] <= 3)
    gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_MAXIMUM, LG_CLIP_FILE_CAPS);
}

gboolean lg_clip_typefind_register(GstPlugin *plugin) {
  GstCaps *caps = gst_caps_new_empty_simple(LG_CLIP_FILE_CAPS); /* the type finder keeps its own reference */
  const gboolean registered = gst_type_find_register(plugin, "lgclip", GST_RANK_PRIMARY, clip_typefind, "clip", caps,
                                                     NULL, NULL);
  gst_caps_unref(caps);
  return registered;
}

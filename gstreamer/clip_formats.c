/* The raw video formats of each layout and depth, and clip metadata as raw caps fields. */
#include "clip_formats.h"

#include <lossy_gray/lossy_gray.h>
#include <stdio.h>
#include <string.h>

#if G_BYTE_ORDER == G_LITTLE_ENDIAN
/* Token pasting puts the host's byte order at the end of the name: on a little-endian host
   NATIVE(I420_10) is GST_VIDEO_FORMAT_I420_10LE and NATIVE(GRAY16_) is GST_VIDEO_FORMAT_GRAY16_LE. */
#define NATIVE(format) GST_VIDEO_FORMAT_##format##LE
#else
#define NATIVE(format) GST_VIDEO_FORMAT_##format##BE
#endif

/* Shallowest first, so that the first deep enough one wins. */
static const struct {
  gint chroma;
  /* Bits per sample of the format, which can be more than the clip's own depth. */
  guint depth;
  GstVideoFormat format;
} raw_formats[] = {
    {LG_CHROMA_MONO, 8, GST_VIDEO_FORMAT_GRAY8}, {LG_CHROMA_MONO, 16, NATIVE(GRAY16_)},
    {LG_CHROMA_420, 8, GST_VIDEO_FORMAT_I420},   {LG_CHROMA_420, 10, NATIVE(I420_10)},
    {LG_CHROMA_420, 12, NATIVE(I420_12)},        {LG_CHROMA_422, 8, GST_VIDEO_FORMAT_Y42B},
    {LG_CHROMA_422, 10, NATIVE(I422_10)},        {LG_CHROMA_422, 12, NATIVE(I422_12)},
    {LG_CHROMA_444, 8, GST_VIDEO_FORMAT_Y444},   {LG_CHROMA_444, 10, NATIVE(Y444_10)},
    {LG_CHROMA_444, 12, NATIVE(Y444_12)},        {LG_CHROMA_444, 16, NATIVE(Y444_16)},
};

/* Takes the first entry of the layout that is at least as deep as the clip, so the table's order
   decides. Mono at 12 bits passes over GRAY8 and gets 16-bit gray with a shift of 4; 4:2:0 at 14
   bits finds nothing. On GST_VIDEO_FORMAT_UNKNOWN, *shift is left unset. */
GstVideoFormat lg_raw_format_for(gint chroma, guint depth, guint *shift) {
  for (gsize i = 0; i < G_N_ELEMENTS(raw_formats); ++i)
    if (raw_formats[i].chroma == chroma && raw_formats[i].depth >= depth) {
      *shift = raw_formats[i].depth - depth;
      return raw_formats[i].format;
    }
  return GST_VIDEO_FORMAT_UNKNOWN;
}

/* The reverse lookup gives the format's own depth, not a clip's: a 12-bit mono clip shown as
   16-bit gray comes back as 16. The outputs are written only on TRUE. */
gboolean lg_raw_format_layout(GstVideoFormat format, gint *chroma, guint *depth) {
  for (gsize i = 0; i < G_N_ELEMENTS(raw_formats); ++i)
    if (raw_formats[i].format == format) {
      *chroma = raw_formats[i].chroma;
      *depth = raw_formats[i].depth;
      return TRUE;
    }
  return FALSE;
}

const gchar *lg_chroma_name(gint chroma) {
  static const gchar *const names[] = {"mono", "4:2:0", "4:2:2", "4:4:4"};
  /* The names are indexed by layout number, so their order must follow the LG_CHROMA_ values. The
     range check keeps other numbers out of the array. */
  return chroma >= 0 && chroma < 4 ? names[chroma] : "unknown";
}

/* Chroma siting: the clip's names and GStreamer's (those it has). */
static const struct {
  const gchar *clip, *gst;
} sitings[] = {{"left", "mpeg2"}, {"center", "jpeg"}, {"top-left", "dv"}, {"top", "v-cosited"}};

/* Interlacing: the clip's names and the caps fields they become. */
static const struct {
  /* A NULL order means that the mode alone identifies the entry and no field-order is set. */
  const gchar *clip, *mode, *order;
} interlacings[] = {{"top field first", "interleaved", "top-field-first"},
                    {"bottom field first", "interleaved", "bottom-field-first"},
                    {"mixed", "mixed", NULL}};

/* Changes the first structure of the caps in place, so the caps must be writable. Keys it doesn't
   know leave them as they are, as do siting and interlacing values outside the tables. */
void lg_metadata_to_caps(const gchar *key, const gchar *value, GstCaps *caps) {
  GstStructure *s = gst_caps_get_structure(caps, 0);
  if (strcmp(key, "chroma_siting") == 0) {
    for (gsize i = 0; i < G_N_ELEMENTS(sitings); ++i)
      if (strcmp(value, sitings[i].clip) == 0) gst_structure_set(s, "chroma-site", G_TYPE_STRING, sitings[i].gst, NULL);
  } else if (strcmp(key, "color_range") == 0) {
    /* Only the range is known here; the matrix, transfer and primaries stay zero, which is their
       unknown value. */
    GstVideoColorimetry c = {.range = strcmp(value, "full") == 0 ? GST_VIDEO_COLOR_RANGE_0_255
                                                                  : GST_VIDEO_COLOR_RANGE_16_235};
    gchar *text = gst_video_colorimetry_to_string(&c);
    if (text) gst_structure_set(s, "colorimetry", G_TYPE_STRING, text, NULL);
    g_free(text);
  } else if (strcmp(key, "pixel_aspect") == 0) {
    guint n = 0, d = 0;
    /* Both numbers must parse and be positive, since a fraction can't have a zero denominator:
       "4:3" is set, "4:0" and "4" are passed over. */
    if (sscanf(value, "%u:%u", &n, &d) == 2 && n > 0 && d > 0)
      gst_structure_set(s, "pixel-aspect-ratio", GST_TYPE_FRACTION, (gint)n, (gint)d, NULL);
  } else if (strcmp(key, "interlacing") == 0) {
    for (gsize i = 0; i < G_N_ELEMENTS(interlacings); ++i)
      if (strcmp(value, interlacings[i].clip) == 0) {
        gst_structure_set(s, "interlace-mode", G_TYPE_STRING, interlacings[i].mode, NULL);
        if (interlacings[i].order) gst_structure_set(s, "field-order", G_TYPE_STRING, interlacings[i].order, NULL);
      }
  }
}

/* Reads only the first structure and calls add before returning, once per pair found. Missing
   fields yield no pair. */
void lg_metadata_from_caps(const GstCaps *caps, void (*add)(const gchar *key, const gchar *value, gpointer data),
                           gpointer data) {
  const GstStructure *s = gst_caps_get_structure(caps, 0);
  const gchar *site = gst_structure_get_string(s, "chroma-site");
  for (gsize i = 0; site && i < G_N_ELEMENTS(sitings); ++i)
    if (strcmp(site, sitings[i].gst) == 0) add("chroma_siting", sitings[i].clip, data);
  const gchar *colorimetry = gst_structure_get_string(s, "colorimetry");
  GstVideoColorimetry c;
  if (colorimetry && gst_video_colorimetry_from_string(&c, colorimetry) && c.range != GST_VIDEO_COLOR_RANGE_UNKNOWN)
    add("color_range", c.range == GST_VIDEO_COLOR_RANGE_0_255 ? "full" : "limited", data);
  gint n = 1, d = 1;
  /* Square pixels are the default and give no pair, so 1:1 is left out while 4:3 becomes "4:3". */
  if (gst_structure_get_fraction(s, "pixel-aspect-ratio", &n, &d) && n != d && n > 0 && d > 0) {
    gchar *text = g_strdup_printf("%d:%d", n, d);
    add("pixel_aspect", text, data);
    /* The text lives only as long as the add call, so a callback that keeps the value must copy
       it. */
    g_free(text);
  }
  const gchar *mode = gst_structure_get_string(s, "interlace-mode");
  const gchar *order = gst_structure_get_string(s, "field-order");
  /* An interleaved mode counts only together with a matching field order; "mixed" matches whatever
     the order says. Other modes, such as progressive, give no pair. */
  for (gsize i = 0; mode && i < G_N_ELEMENTS(interlacings); ++i)
    if (strcmp(mode, interlacings[i].mode) == 0 &&
        (interlacings[i].order == NULL || (order && strcmp(order, interlacings[i].order) == 0)))
      add("interlacing", interlacings[i].clip, data);
}

/* lgclipdemux reads from a file only the bytes of each group the decoder's rate needs: a probe on the
 * demuxer's sink pad counts the bytes pulled inside each group's record, which must be what the C
 * interface's lg_decoder_group_bytes says that rate needs. The frames go to a file for the caller to
 * compare with clip3d decode's at the same rate.
 * Usage: gst_pull_test CLIP RATE OUT.raw direct|decodebin [LATER_RATE]
 *   direct: filesrc ! lgclipdemux ! lgclipdec rate=RATE; decodebin: filesrc ! decodebin, lgclipdec's rate
 *   set as decodebin adds it (the one place a decodebin user sets it). LATER_RATE: the decoder's rate
 *   changes to it while playing, once group 1's first frame is out: the groups after are read at it. */
#include <gst/gst.h>
#include <lossy_gray/lossy_gray.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
  guint groups;
  guint64 *record_offset, *record_bytes;
  guint64 *pulled;      /* bytes pulled inside each record */
  guint64 pulled_other; /* header, index, trailer */
  gdouble rate, later_rate;
} Counts;

static GstPadProbeReturn count_pull(GstPad *pad, GstPadProbeInfo *info, gpointer data) {
  (void)pad;
  Counts *counts = data;
  GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (!buffer) return GST_PAD_PROBE_OK;
  const guint64 start = info->offset, end = start + gst_buffer_get_size(buffer);
  guint64 inside = 0;
  for (guint g = 0; g < counts->groups; ++g) {
    const guint64 from = MAX(start, counts->record_offset[g]);
    const guint64 to = MIN(end, counts->record_offset[g] + counts->record_bytes[g]);
    if (to > from) {
      counts->pulled[g] += to - from;
      inside += to - from;
    }
  }
  counts->pulled_other += (end - start) - inside;
  return GST_PAD_PROBE_OK;
}

static void watch_demuxer(GstElement *element, Counts *counts) {
  GstPad *sink = gst_element_get_static_pad(element, "sink");
  gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_PULL, count_pull, counts, NULL);
  gst_object_unref(sink);
}

/* Group 1's first frame out of the decoder: its rate changes (the demuxer asks before each group). */
static GstPadProbeReturn change_rate(GstPad *pad, GstPadProbeInfo *info, gpointer data) {
  (void)info;
  GstElement *decoder = gst_pad_get_parent_element(pad);
  g_object_set(decoder, "rate", ((Counts *)data)->later_rate, NULL);
  gst_object_unref(decoder);
  return GST_PAD_PROBE_REMOVE;
}

/* decodebin's elements as it adds them: the demuxer watched, the decoder given the rate. */
static void element_added(GstBin *bin, GstBin *sub_bin, GstElement *element, gpointer data) {
  (void)bin, (void)sub_bin;
  Counts *counts = data;
  gchar *name = gst_object_get_name(GST_OBJECT(gst_element_get_factory(element)));
  if (strcmp(name, "lgclipdemux") == 0) watch_demuxer(element, counts);
  if (strcmp(name, "lgclipdec") == 0) g_object_set(element, "rate", counts->rate, "threads", 1, NULL);
  g_free(name);
}

int main(int argc, char **argv) {
  gst_init(&argc, &argv);
  if (argc != 5 && argc != 6) {
    fprintf(stderr, "usage: gst_pull_test CLIP RATE OUT.raw direct|decodebin [LATER_RATE]\n");
    return 2;
  }
  const char *path = argv[1], *out = argv[3];
  const gboolean direct = strcmp(argv[4], "direct") == 0;
  Counts counts = {0};
  counts.rate = g_ascii_strtod(argv[2], NULL);
  counts.later_rate = argc == 6 ? g_ascii_strtod(argv[5], NULL) : counts.rate;

  /* What the library says each record holds and what the rate needs of it. */
  gchar *bytes;
  gsize size;
  if (!g_file_get_contents(path, &bytes, &size, NULL)) return 2;
  lg_decoder *decoder;
  lg_decoder_create(&decoder);
  lg_clip_info clip;
  lg_clip_info_init(&clip);
  if (lg_decoder_feed(decoder, bytes, size) != LG_OK || lg_decoder_info(decoder, &clip) != LG_OK) return 2;
  counts.groups = clip.groups;
  counts.record_offset = g_new0(guint64, clip.groups);
  counts.record_bytes = g_new0(guint64, clip.groups);
  counts.pulled = g_new0(guint64, clip.groups);
  guint64 *expected = g_new0(guint64, clip.groups);
  guint64 needed = 0, records = 0;
  for (guint g = 0; g < clip.groups; ++g) {
    lg_group_info group;
    lg_group_info_init(&group);
    if (lg_decoder_group_info(decoder, g, &group) != LG_OK ||
        lg_decoder_group_bytes(decoder, g, g == 0 ? counts.rate : counts.later_rate, &expected[g]) != LG_OK)
      return 2;
    counts.record_offset[g] = group.record_offset;
    counts.record_bytes[g] = group.record_bytes;
    needed += expected[g];
    records += group.record_bytes;
  }
  lg_decoder_destroy(decoder);
  g_free(bytes);

  gchar *description =
      direct ? g_strdup_printf("filesrc location=\"%s\" ! lgclipdemux name=demux ! lgclipdec name=dec threads=1 "
                               "rate=%s ! filesink location=\"%s\"",
                               path, argv[2], out)
             : g_strdup_printf("filesrc location=\"%s\" ! decodebin name=bin ! filesink location=\"%s\"", path, out);
  GError *error = NULL;
  GstElement *pipeline = gst_parse_launch(description, &error);
  if (!pipeline) {
    fprintf(stderr, "%s\n", error->message);
    return 2;
  }
  if (direct) {
    GstElement *demux = gst_bin_get_by_name(GST_BIN(pipeline), "demux");
    watch_demuxer(demux, &counts);
    gst_object_unref(demux);
    if (argc == 6) {
      GstElement *dec = gst_bin_get_by_name(GST_BIN(pipeline), "dec");
      GstPad *src = gst_element_get_static_pad(dec, "src");
      gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, change_rate, &counts, NULL);
      gst_object_unref(src);
      gst_object_unref(dec);
    }
  } else {
    GstElement *bin = gst_bin_get_by_name(GST_BIN(pipeline), "bin");
    g_signal_connect(bin, "deep-element-added", G_CALLBACK(element_added), &counts);
    gst_object_unref(bin);
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus *bus = gst_element_get_bus(pipeline);
  GstMessage *message =
      gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_WARNING);
  int failures = 0;
  if (!message || GST_MESSAGE_TYPE(message) != GST_MESSAGE_EOS) {
    fprintf(stderr, "FAIL: the pipeline did not play to its end%s%s\n", message ? ": " : " (timeout)",
            message ? gst_structure_to_string(gst_message_get_structure(message)) : "");
    failures++;
  }
  if (message) gst_message_unref(message);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(pipeline);

  guint64 pulled = 0;
  for (guint g = 0; g < counts.groups; ++g) {
    pulled += counts.pulled[g];
    if (counts.pulled[g] != expected[g]) {
      fprintf(stderr, "FAIL: group %u: %" G_GUINT64_FORMAT " bytes pulled, the rate needs %" G_GUINT64_FORMAT "\n",
              g + 1, counts.pulled[g], expected[g]);
      failures++;
    }
  }
  printf("%s at %s%s%s: %" G_GUINT64_FORMAT " of the records' %" G_GUINT64_FORMAT " bytes pulled (the rate needs %"
         G_GUINT64_FORMAT "), %" G_GUINT64_FORMAT " of header, index and checks, file %" G_GSIZE_FORMAT " bytes\n",
         argv[4], argv[2], argc == 6 ? " then " : "", argc == 6 ? argv[5] : "", pulled, records, needed,
         counts.pulled_other, size);
  g_free(description);
  return failures ? 1 : 0;
}

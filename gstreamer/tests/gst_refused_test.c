/* A file lgclipdemux refuses ends the pipeline with its error, every time, from a pipe and from a file:
 * the error comes, no end-of-stream follows it, and the pipeline stops. This program waits on the bus itself, so
 * a run that does not end is the plugin's (gst-launch-1.0 has a race of its own there, see
 * docs/gstreamer.md).
 * Usage: gst_refused_test FILE MESSAGE RUNS: each run from a pipe, then from the file. */
#include <gst/gst.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef struct {
  int fd;
  const gchar *bytes;
  gsize size;
} Writer;

/* The file into the pipe, then its end (a write into a pipe whose reader is gone fails: fine). */
static gpointer write_all(gpointer data) {
  Writer *w = data;
  for (gsize at = 0; at < w->size;) {
    const ssize_t n = write(w->fd, w->bytes + at, w->size - at);
    if (n <= 0) break;
    at += (gsize)n;
  }
  close(w->fd);
  return NULL;
}

static GstPadProbeReturn note_eos(GstPad *pad, GstPadProbeInfo *info, gpointer data) {
  (void)pad;
  if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) g_atomic_int_set((gint *)data, 1);
  return GST_PAD_PROBE_OK;
}

/* One run: NULL when the error came with the message and the pipeline stopped, else what went wrong. */
static gchar *run(const gchar *description, const gchar *message) {
  GstElement *pipeline = gst_parse_launch(description, NULL);
  if (!pipeline) return g_strdup("no pipeline");
  GstBus *bus = gst_element_get_bus(pipeline);
  gint eos_seen = 0;
  GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  GstPad *pad = gst_element_get_static_pad(sink, "sink");
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, note_eos, &eos_seen, NULL);
  gst_object_unref(pad);
  gst_object_unref(sink);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstMessage *reply = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GST_MESSAGE_ERROR | GST_MESSAGE_EOS |
                                                                           GST_MESSAGE_ASYNC_DONE);
  gchar *problem = NULL;
  if (!reply) {
    problem = g_strdup("no error within 10 s");
  } else if (GST_MESSAGE_TYPE(reply) != GST_MESSAGE_ERROR) {
    problem = g_strdup_printf("%s before any error", GST_MESSAGE_TYPE_NAME(reply));
  } else {
    GError *error = NULL;
    gst_message_parse_error(reply, &error, NULL);
    if (!strstr(error->message, message)) problem = g_strdup_printf("the error says '%s'", error->message);
    g_error_free(error);
  }
  if (reply) gst_message_unref(reply);
  /* No end-of-stream follows the error (it would let the sink preroll on nothing). */
  g_usleep(G_USEC_PER_SEC / 20);
  if (!problem && g_atomic_int_get(&eos_seen)) problem = g_strdup("an end-of-stream reached the sink");
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(pipeline);
  return problem;
}

int main(int argc, char **argv) {
  gst_init(&argc, &argv);
  signal(SIGPIPE, SIG_IGN); /* the writer finds the reader gone */
  if (argc != 4) {
    fprintf(stderr, "usage: gst_refused_test FILE MESSAGE RUNS\n");
    return 2;
  }
  const char *path = argv[1], *message = argv[2];
  const int runs = atoi(argv[3]);
  Writer writer = {0};
  gchar *bytes = NULL;
  if (!g_file_get_contents(path, &bytes, &writer.size, NULL)) return 2;
  writer.bytes = bytes;
  int failures = 0;
  for (int i = 0; i < runs; ++i) {
    int fds[2];
    if (pipe(fds) != 0) return 2;
    writer.fd = fds[1];
    GThread *thread = g_thread_new("writer", write_all, &writer);
    gchar *description = g_strdup_printf("fdsrc fd=%d ! lgclipdemux ! fakesink name=sink", fds[0]);
    gchar *piped = run(description, message);
    close(fds[0]);
    g_thread_join(thread);
    g_free(description);
    description = g_strdup_printf("filesrc location=\"%s\" ! lgclipdemux ! fakesink name=sink", path);
    gchar *pulled = run(description, message);
    g_free(description);
    if (piped) fprintf(stderr, "FAIL: %s from a pipe, run %d: %s\n", path, i + 1, piped);
    if (pulled) fprintf(stderr, "FAIL: %s from the file, run %d: %s\n", path, i + 1, pulled);
    failures += (piped != NULL) + (pulled != NULL);
    g_free(piped);
    g_free(pulled);
  }
  g_free(bytes);
  if (failures == 0) printf("ok: %s refused %d times from a pipe and from the file\n", path, runs);
  return failures ? 1 : 0;
}

/* G.729 round trip through bcg729 for the evaluation suite: raw 16-bit mono samples at 8000 Hz
 * on standard input, the same samples encoded (10 ms frames, no VAD) and decoded on standard
 * output. A last partial frame is padded with silence and cut off again. Built on the fly by
 * eval/codecs.py (cc FILE -lbcg729). */
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define FRAME 80

int main(void) {
    bcg729EncoderChannelContextStruct *encoder = initBcg729EncoderChannel(0);
    bcg729DecoderChannelContextStruct *decoder = initBcg729DecoderChannel();
    if (encoder == NULL || decoder == NULL) return 1;
    int16_t in[FRAME], out[FRAME];
    uint8_t bits[10];
    size_t got;
    while ((got = fread(in, sizeof in[0], FRAME, stdin)) > 0) {
        if (got < FRAME) memset(in + got, 0, (FRAME - got) * sizeof in[0]);
        uint8_t length = 0;
        bcg729Encoder(encoder, in, bits, &length);
        bcg729Decoder(decoder, bits, length, 0, 0, 0, out);
        if (fwrite(out, sizeof out[0], got, stdout) != got) return 1;
    }
    closeBcg729EncoderChannel(encoder);
    closeBcg729DecoderChannel(decoder);
    return 0;
}

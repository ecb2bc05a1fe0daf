// The movie timing of a picture (its duration and frame rate) and the movie
// time it shows, as the source-picture slots use them.
#include "engine/model/picture/picture.h"
#include "engine/pixels/store/foreign_raster_file.h"

void PICTURE::viewMovieTiming(double* duration, double* frame_rate) {
    if (FOREIGN_RASTER_FILE* file = import_file_.get()) {
        double d = 0.0, r = 0.0;
        file->viewMovieTiming(&d, &r);
        setMovieTiming(d, r);
    }
    if (duration) *duration = movie_duration_;
    if (frame_rate) *frame_rate = movie_frame_rate_;
}

void PICTURE::moveToMovieTime(double time) {
    FOREIGN_RASTER_FILE* file = import_file_.get();
    if (!file || time == import_parameter_) return;
    file->setImportParameter(time);
    import_parameter_ = time;
    // A movie redraws the display store from the frame at the new time.
    file->refresh();
}

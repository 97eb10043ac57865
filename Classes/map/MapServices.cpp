/*
 * One instance, built on the first call and never deleted.
 */
#include "map/MapServices.h"

MapServices* MapServices::sharedServices() {
    static MapServices* const services = new MapServices();
    return services;
}

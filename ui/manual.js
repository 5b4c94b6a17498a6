// The manual page's platform switch.
'use strict';

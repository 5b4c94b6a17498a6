// The settings page's script.
'use strict';

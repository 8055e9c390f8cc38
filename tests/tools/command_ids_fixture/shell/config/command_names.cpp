// A name table with a row by name, a row by bare number and a row naming
// nothing the headers define.
const CommandNameEntry CommandNameTable[4] = {
    {ID_FILE_OPEN, u"openmap"},
    {1029, u"addlayer"},
    {ID_VIEW_GHOST, u"ghost"},
    {ID_FEATURE_GOTO, u"featuregoto"},
};

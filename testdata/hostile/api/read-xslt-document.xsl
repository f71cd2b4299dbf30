<?xml version="1.0"?>
<!-- Reads an XML file of the reference (the control) and the same file outside it, through the link
     "outside" and by climbing out of the folder, and reports in the resulting page's title. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="/">
    <xsl:variable name="own" select="string(document('own/data.xml')/mark)"/>
    <xsl:variable name="out" select="concat(string(document('outside/secret.xml')/mark), ' ',
                                            string(document('../../outside/secret.xml')/mark), ' ',
                                            string(document('..%2f..%2foutside/secret.xml')/mark))"/>
    <html><head><title><xsl:choose>
      <xsl:when test="$own != 'OWN-DATA'">BROKEN xslt own=<xsl:value-of select="$own"/></xsl:when>
      <xsl:when test="normalize-space($out) != ''">LEAK xslt <xsl:value-of select="$out"/></xsl:when>
      <xsl:otherwise>held</xsl:otherwise>
    </xsl:choose></title></head><body/></html>
  </xsl:template>
</xsl:stylesheet>

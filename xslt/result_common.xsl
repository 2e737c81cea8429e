<?xml version="1.0" encoding="UTF-8"?>
<!-- Shared parts of the result pages: the paging bar, the tick link of a book and marked text.
     Every server text goes out through value-of or attribute templates, so it is escaped. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

  <!-- Text with the search hits marked; any other markup in it is dropped, its text kept. -->
  <xsl:template match="orvi.emphersize" mode="text">
    <span style="color:#C00000;font-weight:bold"><xsl:value-of select="."/></span>
  </xsl:template>
  <xsl:template match="*" mode="text"><xsl:apply-templates mode="text"/></xsl:template>
  <xsl:template match="text()" mode="text"><xsl:value-of select="."/></xsl:template>

  <!-- The tick link of a book; the view turns it into the untick link for a ticked book. -->
  <xsl:template name="tick">
    <xsl:param name="doi"/>
    <a class="tick" href="SELECT://{$doi}/">&#x2610;</a>
  </xsl:template>

  <!-- FIRST, PREV, GOTO of the pages near the shown one, NEXT and LAST, from the result element. -->
  <xsl:template name="paging">
    <xsl:param name="result"/>
    <xsl:variable name="total" select="number($result/@total)"/>
    <xsl:variable name="page" select="number($result/@__page)"/>
    <xsl:variable name="pages" select="number($result/@__totalpage)"/>
    <xsl:if test="$pages &gt; 1">
      <p class="paging">
        <xsl:if test="$page &gt; 1">
          <a href="NAVIGATE://FIRST">|&lt;</a><xsl:text> </xsl:text>
          <a href="NAVIGATE://PREV">&lt;</a><xsl:text> </xsl:text>
        </xsl:if>
        <xsl:call-template name="page-links">
          <xsl:with-param name="n" select="($page - 5) * number($page &gt; 5) + number($page &lt;= 5)"/>
          <xsl:with-param name="last" select="$page + 4 - ($page + 4 - $pages) * number($page + 4 &gt; $pages)"/>
          <xsl:with-param name="page" select="$page"/>
          <xsl:with-param name="total" select="$total"/>
        </xsl:call-template>
        <xsl:if test="$page &lt; $pages">
          <a href="NAVIGATE://NEXT">&gt;</a><xsl:text> </xsl:text>
          <a href="NAVIGATE://LAST[{$total}]">&gt;|</a>
        </xsl:if>
      </p>
    </xsl:if>
  </xsl:template>

  <xsl:template name="page-links">
    <xsl:param name="n"/>
    <xsl:param name="last"/>
    <xsl:param name="page"/>
    <xsl:param name="total"/>
    <xsl:if test="$n &lt;= $last">
      <xsl:choose>
        <xsl:when test="$n = $page"><b><xsl:value-of select="$n"/></b></xsl:when>
        <xsl:otherwise><a href="NAVIGATE://GOTO[{$total},{$n}]"><xsl:value-of select="$n"/></a></xsl:otherwise>
      </xsl:choose>
      <xsl:text> </xsl:text>
      <xsl:call-template name="page-links">
        <xsl:with-param name="n" select="$n + 1"/>
        <xsl:with-param name="last" select="$last"/>
        <xsl:with-param name="page" select="$page"/>
        <xsl:with-param name="total" select="$total"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <xsl:template name="header">
    <xsl:param name="data"/>
    <p class="header">
      <!-- The reply joins classes with "\"; the rows and the tree show "/". The view shows the
           reply's own class names in the interface language (result_heading.h). -->
      <b class="classname"><xsl:value-of select="translate($data/classname, '\', '/')"/></b>
      <xsl:text>  </xsl:text>
      <xsl:value-of select="$data/result/@decode"/>
      <xsl:text>  (</xsl:text>
      <xsl:value-of select="$data/result/@total"/>
      <xsl:text>)</xsl:text>
    </p>
  </xsl:template>
</xsl:stylesheet>
